// The archiver component: properties and their rules, opening and closing,
// the built-in behaviour of its events, and its volumes.
#include "zip/archiver.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fixture_paths.h"
#include "platform/dialogs.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/volume_labels.h"
#include "support/temp_dir.h"
#include "zip/dir_manager.h"
#include "zip/za_exception.h"

namespace zip {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// This is the complete content of an archive with no entries: four signature bytes and eighteen
// zero bytes, 22 in all. Written files are compared against it byte for byte.
const std::string kEmptyArchive("PK\x05\x06" + std::string(18, '\0'));

// Runs action and returns the EZAException it throws. If action returns normally, the test is
// marked failed and a code-0 exception is returned so that callers can still compare fields.
// Exceptions of other types pass through.
template <class F>
EZAException CaughtError(F&& action) {
  try {
    action();
  } catch (const EZAException& e) {
    return e;
  }
  ADD_FAILURE() << "no EZAException";
  return EZAException(0);
}

// --- properties ---------------------------------------------------------------

TEST(ArchiverProperties, StartWithTheirDefaults) {
  TZipArchiver a(nullptr);
  EXPECT_FALSE(a.ExtractCorruptedFiles);
  EXPECT_EQ(a.CompressionLevel(), clFastest);
  EXPECT_EQ(a.CompressionMode(), 1);
  EXPECT_EQ(a.CurrentVersion(), "2.63 ");
  EXPECT_EQ(a.SpanningMode(), smNone);
  EXPECT_TRUE(a.SpanningOptions.AdvancedNaming);
  EXPECT_EQ(a.SpanningOptions.VolumeSize, vsAutoDetect);
  EXPECT_FALSE(a.InMemory());
  EXPECT_EQ(a.Zip64Mode, zmDisabled);
  // TBaseArchiver on its own defaults to zmAuto, which differs from the zip archiver's zmDisabled.
  EXPECT_EQ(TBaseArchiver(nullptr).Zip64Mode, zmAuto);
  EXPECT_TRUE(a.UsesZipSignatures());
  EXPECT_TRUE(a.AcceptDamagedArchives);
  EXPECT_EQ(a.DefaultMethod(), kMethodDeflated);
  const TZAOptions& o = a.Options;
  EXPECT_TRUE(o.Recurse && o.CreateDirs && o.ReplaceReadOnly && o.SetAttributes && o.FlushBuffers && o.OEMFileNames);
  EXPECT_EQ(o.StorePath, spRelativePath);
  EXPECT_EQ(o.ShareMode, smShareDenyNone);
  EXPECT_EQ(o.OverwriteMode, omAlways);
  EXPECT_EQ(o.SearchAttr, 10431);
  // The setter leaves the value unchanged, trailing space included.
  a.SetCurrentVersion("9.99");
  EXPECT_EQ(a.CurrentVersion(), "2.63 ");
}

TEST(ArchiverProperties, CompressionLevelAndModeKeepInStep) {
  struct ModeCase {
    int mode;
    TZACompressionLevel level;
  };
  TZipArchiver a(nullptr);
  // The modes map to levels in groups: 0 gives clNone, 1 to 3 give clFastest, 4 to 6 give
  // clNormal, and 7 to 9 give clMax. Setting a level goes back to a single mode: clNormal gives 6,
  // and clNone gives 0 and also switches the default method to stored.
  for (const ModeCase c : {ModeCase{0, clNone}, {1, clFastest}, {3, clFastest}, {4, clNormal}, {6, clNormal},
                           {7, clMax}, {9, clMax}}) {
    a.SetCompressionMode(c.mode);
    EXPECT_EQ(a.CompressionLevel(), c.level) << c.mode;
  }
  EXPECT_EQ(a.DefaultMethod(), kMethodDeflated);
  a.SetCompressionLevel(clNormal);
  EXPECT_EQ(a.CompressionMode(), 6);
  a.SetCompressionLevel(clNone);
  EXPECT_EQ(a.CompressionMode(), 0);
  EXPECT_EQ(a.DefaultMethod(), kMethodStored);

  a.Name = "ZipArchiver";
  a.SetCompressionLevel(clMax);
  // Mode 10 is refused with native error 5, and the message starts with the component's Name. The
  // mode 9 set through clMax and its level both stay.
  const EZAException e = CaughtError([&] { a.SetCompressionMode(10); });
  EXPECT_EQ(e.NativeError(), 5);
  EXPECT_EQ(e.Message(), "ZipArchiver: Invalid compression mode. Mode must be in [0-9] range - Native error: 00005");
  EXPECT_EQ(a.CompressionMode(), 9);
  EXPECT_EQ(a.CompressionLevel(), clMax);
}

TEST(ArchiverProperties, VolumeSizes) {
  TZASpanningOptions s;
  // Custom sizes below 65536 are raised to that value: 1000 reads back as 65536, while 100000
  // stays as it is.
  s.SetCustomVolumeSize(1000);
  EXPECT_EQ(s.CustomVolumeSize(), 65536);
  s.SetCustomVolumeSize(100000);
  EXPECT_EQ(s.CustomVolumeSize(), 100000);
  // With the default auto-detect size there is no limit, reported as -1. vsCustom gives the custom
  // size, and a preset gives its fixed size, here 1457664 bytes.
  EXPECT_EQ(s.VolumeSizeLimit(0), -1);
  s.VolumeSize = vsCustom;
  EXPECT_EQ(s.VolumeSizeLimit(3), 100000);
  s.VolumeSize = vs1_44MB;
  EXPECT_EQ(s.VolumeSizeLimit(3), 1457664);
  // A first-volume size applies only to volume 0; volume 1 and later keep the preset size.
  s.FirstVolumeSize = 5000;
  EXPECT_EQ(s.VolumeSizeLimit(0), 5000);
  EXPECT_EQ(s.VolumeSizeLimit(1), 1457664);
}

TEST(ArchiverProperties, AssigningOptionsLeavesTheShareMode) {
  TZAOptions from;
  from.Recurse = false;
  from.OverwriteMode = omNever;
  from.SearchAttr = 7;
  from.OEMFileNames = false;
  from.ShareMode = smShareExclusive;
  TZAOptions to;
  // Assign copies the other options, but the target keeps its own ShareMode, here the default
  // smShareDenyNone.
  to.Assign(from);
  EXPECT_FALSE(to.Recurse);
  EXPECT_EQ(to.OverwriteMode, omNever);
  EXPECT_EQ(to.SearchAttr, 7);
  EXPECT_FALSE(to.OEMFileNames);
  EXPECT_EQ(to.ShareMode, smShareDenyNone);
}

// --- opening and closing ------------------------------------------------------

class ArchiverLifecycle : public ::testing::Test {
 protected:
  // Name is set so that refusal messages start with ZipArchiver. Because dir_ is declared first,
  // the archiver is destroyed before the scratch directory is removed.
  ArchiverLifecycle() { archiver_.Name = "ZipArchiver"; }
  TempDir dir_;
  TZipArchiver archiver_{nullptr};
};

TEST_F(ArchiverLifecycle, OpeningAMissingFileCreatesAnEmptyArchive) {
  archiver_.FileName = dir_ / "Bremtalor.zip";
  int opened = 0;
  archiver_.AfterOpen = [&](plat::TComponent* sender) {
    EXPECT_EQ(sender, &archiver_);
    ++opened;
  };
  // Open with no mode on a missing file creates it in fmCreate mode and fires AfterOpen once, with
  // the archiver as sender.
  archiver_.Open();
  EXPECT_TRUE(archiver_.IsOpen());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(archiver_.ArchiveFileMode(), plat::fmCreate);
  EXPECT_EQ(archiver_.DirManager()->Items.Count(), 0);
  // Close writes the 22-byte empty archive. As a result, the next Open finds the file and opens it
  // read-write, denying writes, instead of creating it.
  archiver_.Close();
  EXPECT_FALSE(archiver_.IsOpen());
  EXPECT_EQ(ReadAll(dir_ / "Bremtalor.zip"), kEmptyArchive);
  // And that file opens again as an archive without entries.
  archiver_.Open();
  EXPECT_EQ(archiver_.ArchiveFileMode(), plat::fmOpenReadWrite | plat::fmShareDenyWrite);
  EXPECT_EQ(archiver_.DirManager()->Items.Count(), 0);
}

TEST_F(ArchiverLifecycle, AnArchiveSomeoneIsWritingOpensReadOnly) {
  const std::string file = dir_.Write("Bremtalor.zip", kEmptyArchive);
  archiver_.FileName = file;
  // With another stream holding the file open for writing, the archive ends up opened for reading
  // only and shared with that writer.
  plat::TFileStream writer(file, plat::fmOpenReadWrite | plat::fmShareDenyNone);
  archiver_.Open();
  EXPECT_EQ(archiver_.ArchiveFileMode(), plat::fmOpenRead | plat::fmShareDenyNone);
  EXPECT_TRUE(archiver_.IsOpen());
}

TEST_F(ArchiverLifecycle, RefusalsCarryTheirCodeAndTheComponentName) {
  struct RefusalCase {
    const char* what;
    std::function<void()> action;
    int code;
    std::string message;
  };
  const std::string missing = dir_ / "missing.zip";
  const std::string existing = dir_.Write("there.zip", kEmptyArchive);
  // Each row runs one refused call and checks its native code and message. A name with only a
  // directory gives 9 without a mode and 10 with one. A missing file in read mode gives 12, an
  // in-memory archive opened for reading gives 28, and CheckActive on a closed archive gives 13.
  const RefusalCase cases[] = {
      {"directory only", [&] { archiver_.FileName = dir_.Path() + "/"; archiver_.Open(); }, 9,
       "ZipArchiver: File name is blank. Specify appropriate file name - Native error: 00009"},
      {"directory only, with a mode",
       [&] { archiver_.FileName = dir_.Path() + "/"; archiver_.Open(plat::fmOpenRead); }, 10,
       "ZipArchiver: File name is blank. Specify appropriate file name - Native error: 00010"},
      {"missing file, read mode", [&] { archiver_.FileName = missing; archiver_.Open(plat::fmOpenRead); }, 12,
       "ZipArchiver: File \"" + missing + "\" not found - Native error: 00012"},
      {"in memory, read mode",
       [&] {
         archiver_.FileName = existing;
         archiver_.SetInMemory(true);
         archiver_.Open(plat::fmOpenRead);
       },
       28, "ZipArchiver: In-memory archive can be created only - Native error: 00028"},
      {"not open", [&] { archiver_.CheckActive(); }, 13, "ZipArchiver: Archive is not open - Native error: 00013"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EZAException e = CaughtError(c.action);
    EXPECT_EQ(e.NativeError(), c.code);
    EXPECT_EQ(e.Message(), c.message);
    EXPECT_FALSE(archiver_.IsOpen());
    // The in-memory row leaves InMemory set, so it is reset after every row. The final check shows
    // that no refusal changed the existing file.
    archiver_.SetInMemory(false);
  }
  EXPECT_EQ(ReadAll(existing), kEmptyArchive);
}

TEST_F(ArchiverLifecycle, OpeningASecondArchiveClosesTheFirst) {
  archiver_.FileName = dir_ / "first.zip";
  archiver_.Open();
  archiver_.FileName = test::Fixture("stored.zip");
  // Opening another file while one is open closes the first, which is written out as an empty
  // archive. The stored.zip fixture has five entries.
  archiver_.Open();
  EXPECT_EQ(archiver_.DirManager()->Items.Count(), 5);
  EXPECT_EQ(ReadAll(dir_ / "first.zip"), kEmptyArchive);
}

TEST_F(ArchiverLifecycle, SpanningModeCannotChangeWhileOpen) {
  archiver_.FileName = test::Fixture("stored.zip");
  archiver_.Open();
  try {
    // This refusal is a plain plat::Exception, not an EZAException, and the mode is left
    // unchanged. After Close, the same change is accepted.
    archiver_.SetSpanningMode(smSplitting);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot set spanning mode on open archive");
  }
  EXPECT_EQ(archiver_.SpanningMode(), smNone);
  archiver_.Close();
  archiver_.SetSpanningMode(smSplitting);
  EXPECT_EQ(archiver_.SpanningMode(), smSplitting);
}

TEST_F(ArchiverLifecycle, AnArchiveMovesBetweenMemoryAndFile) {
  // An in-memory archive opened without a file name gets a memory stream.
  archiver_.SetInMemory(true);
  archiver_.Open();
  EXPECT_NE(dynamic_cast<plat::TMemoryStream*>(archiver_.ArchiveStream()), nullptr);

  // Moving to a file while FileName is blank is refused with code 29, and the archive stays in
  // memory.
  const EZAException blank = CaughtError([&] { archiver_.SetInMemory(false); });
  EXPECT_EQ(blank.NativeError(), 29);
  EXPECT_TRUE(archiver_.InMemory());

  // Still empty when moved: the file gets an archive, not zero bytes.
  archiver_.FileName = dir_ / "moved.zip";
  // With a name set, the open archive moves to a file stream and stays open, and the file holds
  // the 22-byte empty archive.
  archiver_.SetInMemory(false);
  EXPECT_FALSE(archiver_.InMemory());
  EXPECT_TRUE(archiver_.IsOpen());
  EXPECT_NE(dynamic_cast<plat::TFileStream*>(archiver_.ArchiveStream()), nullptr);
  EXPECT_EQ(ReadAll(dir_ / "moved.zip"), kEmptyArchive);

  // On the way back to memory, the archive stays open and the new stream reports size 0.
  archiver_.SetInMemory(true);
  EXPECT_TRUE(archiver_.IsOpen());
  EXPECT_EQ(archiver_.ArchiveStream()->Size(), 0);
}

// --- events and their built-in behaviour ---------------------------------------

// Answers the prompts from a script and records what they showed.
class ScriptedDialogs : public plat::Dialogs {
 public:
  // answers is consumed front first, one per question. shown receives each question or message
  // text, and for InputBox it receives caption|prompt|value with the value as it was on entry.
  std::deque<plat::DialogResult> answers;
  std::vector<std::string> shown;
  bool confirmInput = false;
  std::string typed;

  void ShowMessage(const std::string&, const std::string& text) override { shown.push_back(text); }
  void ShowError(const std::string&, const std::string& text) override { shown.push_back(text); }
  plat::DialogResult AskYesNoAll(const std::string&, const std::string& text) override { return Answer(text); }
  plat::DialogResult AskAbortRetryIgnore(const std::string&, const std::string& text) override {
    return Answer(text);
  }
  plat::DialogResult AskOkCancel(const std::string&, const std::string& text) override { return Answer(text); }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    shown.push_back(caption + "|" + prompt + "|" + value);
    // typed replaces the value only when confirmInput is set; otherwise the value is left as given
    // and false is returned.
    if (confirmInput) value = typed;
    return confirmInput;
  }
  void SetCursor(plat::Cursor) override {}

 private:
  // The script must hold one answer for every question that the code under test asks.
  plat::DialogResult Answer(const std::string& text) {
    shown.push_back(text);
    const plat::DialogResult a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Reaches the dispatch operations the way the engine's own operations do.
class ProbeArchiver : public TZipArchiver {
 public:
  // The archiver is created with no owner. The using declarations below make the protected
  // dispatchers public so that a test can call them directly, with no archive operation running.
  ProbeArchiver() : TZipArchiver(nullptr) {}
  using TBaseArchiver::DoConfirmOverwrite;
  using TBaseArchiver::DoConfirmProcessFile;
  using TBaseArchiver::DoExtractFile;
  using TBaseArchiver::DoFileProgress;
  using TBaseArchiver::DoOverallProgress;
  using TBaseArchiver::DoPassword;
  using TBaseArchiver::DoProcessFileFailure;
  using TBaseArchiver::DoRequestLastVolume;
};

class ArchiverEvents : public ::testing::Test {
 protected:
  // The installed dialogs own the object and only a raw pointer is kept here. The destructor
  // installs terminal dialogs, after which dialogs_ no longer points at anything installed.
  ArchiverEvents() {
    auto owned = std::make_unique<ScriptedDialogs>();
    dialogs_ = owned.get();
    plat::InstallDialogs(std::move(owned));
  }
  ~ArchiverEvents() override { plat::InstallDialogs(plat::MakeTerminalDialogs()); }

  ScriptedDialogs* dialogs_;
  ProbeArchiver archiver_;
};

TEST_F(ArchiverEvents, OverwritePromptAnswersAndChangesTheModeForAll) {
  struct OverwriteCase {
    plat::DialogResult answer;
    bool confirm;
    TZAOverwriteMode mode;
  };
  // Yes and No answer for one file and keep omPrompt. YesToAll and NoToAll also switch the mode to
  // omAlways or omNever. Cancel declines the file like No.
  const OverwriteCase cases[] = {{plat::DialogResult::Yes, true, omPrompt},
                                 {plat::DialogResult::No, false, omPrompt},
                                 {plat::DialogResult::YesToAll, true, omAlways},
                                 {plat::DialogResult::NoToAll, false, omNever},
                                 {plat::DialogResult::Cancel, false, omPrompt}};
  for (const OverwriteCase& c : cases) {
    archiver_.Options.OverwriteMode = omPrompt;
    dialogs_->answers = {c.answer};
    std::string dest = "C:\\out\\a.txt";
    // confirm starts opposite to the expected value, so the check proves that the prompt set it.
    bool confirm = !c.confirm;
    archiver_.DoConfirmOverwrite("a.txt", dest, confirm);
    EXPECT_EQ(confirm, c.confirm);
    EXPECT_EQ(archiver_.Options.OverwriteMode, c.mode);
  }
  EXPECT_EQ(dialogs_->shown.back(), "Overwrite file \"C:\\out\\a.txt\" with \"a.txt\"");
}

TEST_F(ArchiverEvents, FailurePromptGivesTheAction) {
  // Retry maps to actRetry and Ignore to actSkip, while both Abort and Cancel map to actAbort.
  const std::pair<plat::DialogResult, TZAAction> cases[] = {{plat::DialogResult::Retry, actRetry},
                                                            {plat::DialogResult::Ignore, actSkip},
                                                            {plat::DialogResult::Abort, actAbort},
                                                            {plat::DialogResult::Cancel, actAbort}};
  for (const auto& [answer, expected] : cases) {
    dialogs_->answers = {answer};
    TZAAction action = actSkip;
    archiver_.DoProcessFileFailure("a.txt", opExtract, 8, 4, "ZipArchiver: bad - Native error: 00008", action);
    EXPECT_EQ(action, expected);
  }
  // The prompt shows the given error message followed by a fixed explanation.
  EXPECT_EQ(dialogs_->shown.back(),
            "ZipArchiver: bad - Native error: 00008. File processing error, possibly disk is full");
}

TEST_F(ArchiverEvents, PasswordBoxSkipsTheFileWhenNotConfirmed) {
  std::string password = "old";
  bool skip = false;
  // Without confirmation the file is skipped and password keeps its value. The box is prefilled
  // with the current password.
  archiver_.DoPassword("secret.txt", password, skip);
  EXPECT_TRUE(skip);
  EXPECT_EQ(dialogs_->shown.back(), "Password for \"secret.txt\"|Enter password: |old");
  dialogs_->confirmInput = true;
  dialogs_->typed = "new";
  archiver_.DoPassword("secret.txt", password, skip);
  EXPECT_FALSE(skip);
  EXPECT_EQ(password, "new");
}

TEST_F(ArchiverEvents, HandlersReplaceTheBuiltInBehaviourAndSeeBackslashes) {
  bool confirm = false;
  archiver_.DoConfirmProcessFile("a", opExtract, confirm);
  EXPECT_TRUE(confirm);
  bool cancel = true;
  archiver_.DoOverallProgress(0, opExtract, ppBegin, cancel);
  EXPECT_FALSE(cancel);

  std::string name = "dir/sub/x.txt";
  std::uint32_t attr = 0x20;
  // The name is rewritten in place, with each slash becoming a backslash.
  archiver_.DoExtractFile(name, attr, "");
  EXPECT_EQ(name, "dir\\sub\\x.txt");

  std::string seen;
  archiver_.OnFileProgress = [&](plat::TComponent*, const std::string& file, double, TZAProcessOperation,
                                 TZAProgressPhase, bool& c) {
    seen = file;
    c = true;
  };
  archiver_.DoFileProgress("dir/x.txt", 50, opExtract, ppRunning, cancel);
  EXPECT_EQ(seen, "dir\\x.txt");
  EXPECT_TRUE(cancel);

  archiver_.OnConfirmOverwrite = [](plat::TComponent*, const std::string&, std::string& dest, bool& c) {
    dest = "elsewhere.txt";
    c = true;
  };
  std::string dest = "a.txt";
  archiver_.DoConfirmOverwrite("a.txt", dest, confirm);
  EXPECT_EQ(dest, "elsewhere.txt");
  // The handler took the place of the prompt, so no text reached the dialogs.
  EXPECT_TRUE(dialogs_->shown.empty());
}

TEST_F(ArchiverEvents, LastDiskPromptRepeatsUntilTheFileIsThere) {
  TempDir dir;
  archiver_.FileName = dir / "disk.zip";
  archiver_.SetSpanningMode(smSpanning);
  // The first prompt asks for the last disk and is answered OK. Because no file exists at the
  // name, the not-found prompt follows, and so on until Cancel sets cancel, which makes three
  // questions in all.
  dialogs_->answers = {plat::DialogResult::Ok, plat::DialogResult::Ok, plat::DialogResult::Cancel};
  std::string name;
  bool cancel = false;
  archiver_.DoRequestLastVolume(name, cancel);
  EXPECT_TRUE(cancel);
  ASSERT_EQ(dialogs_->shown.size(), 3u);
  EXPECT_EQ(dialogs_->shown[0], "Please insert the last disk");
  EXPECT_EQ(dialogs_->shown[1], "File '" + archiver_.FileName +
                                    "' not found on inserted disk. Please insert last disk with required file");
}

// Without a handler, each request asks for its disk in the words of its kind;
// a disk asked for by number is asked for by number, the last one included.
TEST_F(ArchiverEvents, VolumeRequestsPromptForTheirKind) {
  struct PromptCase {
    TZAVolumeKind kind;
    int number;
    const char* prompt;
  };
  // Number is 0-based while the prompt is 1-based, so number 2 asks for disk #3. With LastNumber
  // 3, a numbered request for 3 still asks by number (#4) rather than as the last disk.
  const PromptCase cases[] = {{vkFirst, 0, "Please insert the first disk"},
                              {vkLast, 3, "Please insert the last disk"},
                              {vkNumbered, 0, "Please insert disk #1"},
                              {vkNumbered, 2, "Please insert disk #3"},
                              {vkNumbered, 3, "Please insert disk #4"}};
  TempDir dir;
  archiver_.Name = "ZipArchiver";
  archiver_.FileName = dir / "disk.zip";
  archiver_.SetSpanningMode(smSpanning);
  for (const PromptCase& c : cases) {
    dialogs_->answers = {plat::DialogResult::Cancel};
    TZAVolumeNumberInfo volume;
    volume.LastNumber = 3;
    volume.Kind = c.kind;
    volume.Number = c.number;
    // Cancelling the prompt makes OpenVolume throw native error 45.
    const EZAException e = CaughtError([&] { archiver_.OpenVolume(volume); });
    EXPECT_EQ(e.Message(), "ZipArchiver: Cannot open archive file. Opening aborted or invalid file - Native error: 00045");
    EXPECT_EQ(dialogs_->shown.back(), c.prompt);
  }
}

// --- volumes ----------------------------------------------------------------------

TEST(ArchiverVolumes, NamesFollowTheModeAndTheNaming) {
  struct NameCase {
    TZASpanningMode mode;
    bool advanced;
    const char* fileName;
    int number;
    const char* expected;
  };
  // Advanced naming inserts a 1-based three-digit suffix before the extension: number 0 gives _001
  // and number 2 gives _003. Classic split naming uses .Z and two digits, so number 2 gives .Z03,
  // while number -1, the last part, keeps the archive's name. For a split .exe archive, the first
  // part keeps setup.exe and the last becomes setup.ZIP. smNone and classic spanning keep the name
  // whatever the number.
  const NameCase cases[] = {
      {smNone, true, "d/arc.zip", 2, "d/arc.zip"},
      {smSpanning, true, "d/arc.zip", 0, "d/arc_001.zip"},
      {smSpanning, false, "d/arc.zip", 4, "d/arc.zip"},
      {smSpanning, true, "d/arc.zip", -1, "d/arc.zip"},
      {smSpanning, true, "d/setup.exe", 1, "d/setup_002.exe"},
      {smSplitting, true, "d/arc.zip", 2, "d/arc_003.zip"},
      {smSplitting, false, "d/arc.zip", 2, "d/arc.Z03"},
      {smSplitting, false, "d/arc.zip", -1, "d/arc.zip"},
      {smSplitting, false, "d/setup.exe", 0, "d/setup.exe"},
      {smSplitting, true, "d/setup.exe", 1, "d/setup_002.exe"},
      {smSplitting, false, "d/setup.exe", -1, "d/setup.ZIP"},
  };
  for (const NameCase& c : cases) {
    TZipArchiver a(nullptr);
    a.SetSpanningMode(c.mode);
    a.SpanningOptions.AdvancedNaming = c.advanced;
    a.FileName = c.fileName;
    EXPECT_EQ(a.VolumeName(c.number, false), c.expected) << c.fileName << " " << c.number;
  }
}

TEST(ArchiverVolumes, PartsOfASplitArchiveOpenByNumberAndAMissingOneIsRefused) {
  TZipArchiver a(nullptr);
  a.Name = "ZipArchiver";
  a.FileName = test::Fixture("split/split.zip");
  a.Open();
  TZAVolumeNumberInfo volume;
  // LastNumber is taken from the opened directory so that SetNumber can tell the last part apart.
  // Number 1 opens split.Z02 of 65536 bytes, number 3 opens split.zip itself, and number 5, beyond
  // the last part, throws 45.
  volume.LastNumber = a.DirManager()->LastVolumeNumber;
  volume.SetNumber(1);
  a.OpenVolume(volume);
  EXPECT_EQ(a.OpenVolumeName(), test::Fixture("split/split.Z02"));
  EXPECT_EQ(a.ArchiveStream()->Size(), 65536);
  volume.SetNumber(3);
  a.OpenVolume(volume);
  EXPECT_EQ(a.OpenVolumeName(), test::Fixture("split/split.zip"));

  volume.SetNumber(5);
  const EZAException e = CaughtError([&] { a.OpenVolume(volume); });
  EXPECT_EQ(e.Message(), "ZipArchiver: Cannot open archive file. Opening aborted or invalid file - Native error: 00045");
  a.Close();
}

// The event follows the request's kind, not the number: a request by number
// raises the middle-volume event (with the 1-based number) even for the first
// or the last volume, and finds the last one under the archive's own name.
TEST(ArchiverVolumes, EachRequestRaisesTheEventOfItsKind) {
  struct RequestCase {
    TZAVolumeKind kind;
    int number;
    const char* event;
    const char* file;
  };
  // A vkNumbered request for number 1 raises the middle event with 2. A vkNumbered request for 3
  // raises middle 4 and still opens split.zip.
  const RequestCase cases[] = {{vkFirst, 0, "first", "split/split.Z01"},
                               {vkNumbered, 1, "middle 2", "split/split.Z02"},
                               {vkLast, 3, "last", "split/split.zip"},
                               {vkNumbered, 0, "middle 1", "split/split.Z01"},
                               {vkNumbered, 3, "middle 4", "split/split.zip"}};
  TZipArchiver a(nullptr);
  a.FileName = test::Fixture("split/split.zip");
  a.Open();
  std::string raised;
  // The empty handlers neither rename nor cancel, so each request opens its file without a dialog.
  a.OnRequestFirstVolume = [&](plat::TComponent*, std::string&, bool&) { raised = "first"; };
  a.OnRequestLastVolume = [&](plat::TComponent*, std::string&, bool&) { raised = "last"; };
  a.OnRequestMiddleVolume = [&](plat::TComponent*, std::int32_t number, std::string&, bool&) {
    raised = "middle " + std::to_string(number);
  };
  for (const RequestCase& c : cases) {
    raised.clear();
    TZAVolumeNumberInfo volume;
    volume.LastNumber = a.DirManager()->LastVolumeNumber;
    volume.Kind = c.kind;
    volume.Number = c.number;
    a.OpenVolume(volume);
    EXPECT_EQ(raised, c.event) << c.file;
    EXPECT_EQ(a.OpenVolumeName(), test::Fixture(c.file)) << c.event;
  }
  a.Close();
}

// Records the labels asked for, and accepts or refuses them.
class RecordingVolumeLabels : public plat::VolumeLabels {
 public:
  // asked is held by reference, so the caller's vector must outlive the installed object. Each
  // call records path|label and returns accepts.
  RecordingVolumeLabels(std::vector<std::string>& asked, bool accepts) : asked_(asked), accepts_(accepts) {}
  bool SetLabel(const std::string& path, const std::string& label) override {
    asked_.push_back(path + "|" + label);
    return accepts_;
  }

 private:
  std::vector<std::string>& asked_;
  bool accepts_;
};

// Each disk of a spanned archive being written gets its label, whether or not
// the medium takes it; split files on a fixed drive get none.
TEST(ArchiverVolumes, WrittenDisksOfASpannedArchiveAreLabelled) {
  struct LabelCase {
    TZASpanningMode mode;
    bool accepts;
    std::vector<const char*> labels;
  };
  // A label is a fixed prefix followed by the 1-based volume number in three digits. The disk
  // created by Open gets 001, and numbers 1 and 11 give 002 and 012. A medium that refuses the
  // label changes nothing, and split files are never labelled.
  const LabelCase cases[] = {{smSpanning, true, {"pkback# 001", "pkback# 002", "pkback# 012"}},
                             {smSpanning, false, {"pkback# 001", "pkback# 002", "pkback# 012"}},
                             {smSplitting, true, {}}};
  for (const LabelCase& c : cases) {
    TempDir dir;
    std::vector<std::string> asked;
    plat::InstallVolumeLabels(std::make_unique<RecordingVolumeLabels>(asked, c.accepts));
    {
      TZipArchiver a(nullptr);
      a.FileName = dir / "disk.zip";
      a.SetSpanningMode(c.mode);
      // The empty handler answers each request for a blank disk without a dialog, so the volume
      // switches go ahead.
      a.OnRequestBlankVolume = [](plat::TComponent*, std::int32_t, std::string&, bool&) {};
      a.Open(plat::fmCreate);
      for (const int number : {1, 11}) {
        TZAVolumeNumberInfo volume;
        volume.SetNumber(number);
        a.DirManager()->SwitchVolume(volume);
        EXPECT_EQ(a.OpenVolumeName(), a.VolumeName(number, false));
      }
      // The archiver is destroyed at the closing brace, before the system labels return and before
      // asked is compared.
      EXPECT_TRUE(plat::FileExists(a.VolumeName(11, false)));
    }
    plat::InstallVolumeLabels(plat::MakeSystemVolumeLabels());
    std::vector<std::string> expected;
    // The path asked for is the archive's directory as ExtractFilePath returns it.
    for (const char* label : c.labels) expected.push_back(plat::ExtractFilePath(dir / "disk.zip") + "|" + label);
    EXPECT_EQ(asked, expected) << c.mode << " " << c.accepts;
  }
}

// A caller may open a volume of the archive being written by itself, not
// through the directory: the directory then goes on that volume's stream,
// never the one it replaced (which is gone).
TEST(ArchiverVolumes, ADirectlyOpenedVolumeTakesTheDirectory) {
  TempDir dir;
  std::vector<std::string> asked;
  plat::InstallVolumeLabels(std::make_unique<RecordingVolumeLabels>(asked, true));
  std::string lastVolume;
  {
    TZipArchiver a(nullptr);
    a.FileName = dir / "disk.zip";
    a.SetSpanningMode(smSpanning);
    a.OnRequestBlankVolume = [](plat::TComponent*, std::int32_t, std::string&, bool&) {};
    a.Open(plat::fmCreate);
    TZAVolumeNumberInfo volume;
    volume.SetNumber(1);
    // Opening volume 1 directly makes it the open volume. When the archiver is destroyed at the
    // brace, the empty directory is written to that volume.
    a.OpenVolume(volume);
    lastVolume = a.OpenVolumeName();
  }
  plat::InstallVolumeLabels(plat::MakeSystemVolumeLabels());
  // The end record of an empty archive: 22 bytes.
  EXPECT_EQ(plat::FileSize(lastVolume), 22);
}

TEST(ArchiverVolumes, VolumeIdentity) {
  TZAVolumeNumberInfo last;
  // SetLast marks the last volume without a number. A numbered volume equal to LastNumber is also
  // last, so the two count as the same volume, and number 0 is first. Two default-constructed
  // infos match each other but not a last one.
  last.SetLast();
  TZAVolumeNumberInfo numbered;
  numbered.LastNumber = 3;
  numbered.SetNumber(3);
  EXPECT_TRUE(last.IsLast());
  EXPECT_TRUE(numbered.IsLast());
  EXPECT_TRUE(last.SameVolume(numbered));
  numbered.SetNumber(0);
  EXPECT_TRUE(numbered.IsFirst());
  EXPECT_FALSE(last.SameVolume(numbered));
  TZAVolumeNumberInfo unknown;
  EXPECT_TRUE(unknown.SameVolume(TZAVolumeNumberInfo()));
  EXPECT_FALSE(unknown.SameVolume(last));
}

}  // namespace
}  // namespace zip
