/*
 * Extracts the fixture archives into each test's scratch folder through the ExtractTest harness
 * and checks what lands there: contents, sizes, stamps, permissions, directory creation, overwrite
 * decisions by mode, prompt and handler, read-only and held-open targets, and data split across
 * volumes. Each test sets archiver_->Options or a handler first, then calls Open and ExtractByMask
 * (ExtractAll does both). Failures the archiver reports are recorded in failures_ and skipped, and
 * prompts are answered from dialogs_->answers. PerPlatform values are written POSIX first and
 * Windows second, and Here() picks the one for the running system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "extract_support.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/path_delimiters.h"
#include "support/on_platform.h"

namespace zip::test {
namespace {

using testing_support::PerPlatform;

// Built as local time with tm_mon zero-based, so 4 is May. tm_isdst -1 lets mktime decide daylight
// saving itself, so the result matches a local stamp on any day of the year.
std::time_t Stamp2020() {
  std::tm local{};
  local.tm_year = 2020 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// A stamp that cannot be read becomes 0, which differs from Stamp2020, so the test fails on the
// comparison rather than on an empty optional.
std::time_t MTimeOf(const fs::path& path) { return plat::GetLastWriteTime(path.string()).value_or(0); }

// The parameter is the fixture's file name. SetUp turns the '/' in the generated case names into
// '.', so each case gets its own folder.
class ExtractTree : public ExtractTest, public ::testing::WithParamInterface<const char*> {};

// The archives of three tools give the same tree, with dates and Unix
// permissions (never a set-id bit). Windows has only the read-only
// attribute, which the owner's write bit decides: none of these files gets it.
TEST_P(ExtractTree, WholeTreeWithDatesAndPermissions) {
  ExtractAll(GetParam());
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(ReadText(out_ / "README"), "read me\n");
  EXPECT_EQ(ReadText(out_ / "a.b.c").size(), 1300u);
  EXPECT_EQ(ReadText(out_ / "dir/sub/x.txt").size(), 12000u);
  EXPECT_TRUE(fs::is_regular_file(out_ / "empty.txt"));
  EXPECT_EQ(fs::file_size(out_ / "empty.txt"), 0u);
  EXPECT_EQ(MTimeOf(out_ / "dir/sub/x.txt"), Stamp2020());
  EXPECT_EQ(MTimeOf(out_ / "empty.txt"), Stamp2020());
  struct ModeCase {
    const char* file;
    PerPlatform<unsigned> mode;
  };
  // setid.sh expects the same 0755 as tool.sh, so any set-id bits stored for it must be dropped.
  // On Windows every file reads 0666 because none gets the read-only attribute.
  for (const ModeCase& c : {ModeCase{"tool.sh", {0755, 0666}}, {"setid.sh", {0755, 0666}}, {"README", {0644, 0666}}})
    EXPECT_EQ(ModeOf(out_ / c.file), c.mode.Here()) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Tools, ExtractTree, ::testing::Values("tree-zip.zip", "tree-7z.zip", "tree-bsdtar.zip"));

// A file in the way of a directory: code 20 names the directory with the
// system's separators and a trailing one.
TEST_F(ExtractTest, DirectoryThatCannotBeMadeIsNamedWithItsTrailingSeparator) {
  // A plain file named dir sits where the directory must go, so creating dir/sub fails for every
  // item below it.
  fs::create_directories(out_);
  WriteText(out_ / "dir", "a file where the directory goes");
  ExtractAll("tree-zip.zip");
  const std::string sep(1, plat::kPathDelimiter);
  // The failure names the item with backslashes on every platform, while the message uses the
  // system separator.
  const auto x = std::find_if(failures_.begin(), failures_.end(), [](const Failure& f) { return f.fileName == "dir\\sub\\x.txt"; });
  ASSERT_NE(x, failures_.end());
  EXPECT_EQ(x->nativeError, 20);
  const std::string shown = "Cannot create directory \"" + out_.string() + sep + "dir" + sep + "sub" + sep + "\"";
  EXPECT_NE(x->message.find(shown), std::string::npos) << x->message;
}

// Without CreateDirs not even the base directory is made.
TEST_F(ExtractTest, WithoutCreateDirsEverythingLandsInTheBase) {
  // With CreateDirs off, each item's path is dropped: dir/sub/x.txt arrives as out_/x.txt, with
  // the same 12000 bytes.
  archiver_->Options.CreateDirs = false;
  fs::create_directories(out_);
  ExtractAll("tree-zip.zip");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(ReadText(out_ / "x.txt").size(), 12000u);
  EXPECT_FALSE(fs::exists(out_ / "dir"));
}

// Two items share the last name readme.txt once paths are dropped. Under omNever the first one
// written (from x) stays. A second pass on the still-open archive under omAlways lets the later
// item (from y) replace it.
TEST_F(ExtractTest, SameLastNameMeetsTheOverwriteDecision) {
  archiver_->Options.CreateDirs = false;
  archiver_->Options.OverwriteMode = omNever;
  fs::create_directories(out_);
  ExtractAll("same-names.zip");
  EXPECT_EQ(ReadText(out_ / "readme.txt"), "from x\n");
  archiver_->Options.OverwriteMode = omAlways;
  archiver_->ExtractByMask("*.*", kDefaultSearchAttr, "");
  EXPECT_EQ(ReadText(out_ / "readme.txt"), "from y\n");
}

// A directory is made whole whether it is stored with its '/' or known only
// by attribute 0x10. The DOS read-only bit clears the write permissions;
// hidden, system and archive bits exist only on Windows.
TEST_F(ExtractTest, DirectoryItemsAndDosAttributes) {
  ExtractAll("dos-made.zip");
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(fs::is_directory(out_ / "a/b"));
  EXPECT_TRUE(fs::is_directory(out_ / "dirs/only"));
  EXPECT_EQ(ModeOf(out_ / "readonly.txt") & 0222, 0u);
  // Only Windows has hidden and system attributes, so POSIX expects neither bit.
  const PerPlatform<std::uint32_t> hiddenAttributes{0, plat::faHidden | plat::faSysFile};
  EXPECT_EQ(plat::GetFileAttributes((out_ / "hidden.txt").string()).value_or(~0u) &
                (plat::faHidden | plat::faSysFile),
            hiddenAttributes.Here());
}

// With both options off, the directory items create nothing, and readonly.txt keeps its owner
// write bit.
TEST_F(ExtractTest, DirectoryItemsDoNothingWithoutCreateDirs) {
  archiver_->Options.CreateDirs = false;
  archiver_->Options.SetAttributes = false;
  fs::create_directories(out_);
  ExtractAll("dos-made.zip");
  EXPECT_FALSE(fs::exists(out_ / "a"));
  EXPECT_FALSE(fs::exists(out_ / "dirs"));
  EXPECT_NE(ModeOf(out_ / "readonly.txt") & 0200, 0u) << "attributes were applied";
}

struct OverwriteCase {
  const char* what;
  TZAOverwriteMode mode;
  int existingAge;  // seconds relative to the item's stamp
  bool replaced;
};

// gtest prints this text for a failing parameter instead of the struct's raw bytes.
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.what; }

class OverwriteModes : public ExtractTest, public ::testing::WithParamInterface<OverwriteCase> {};

// The existing README's stamp is the item's stamp plus existingAge. For example, "newer, existing
// older" sets Stamp2020 - 100, so under omIfNewer the item is newer and replaces the file.
TEST_P(OverwriteModes, DecideByStamp) {
  const OverwriteCase& c = GetParam();
  WriteText(out_ / "README", "old");
  const std::time_t when = Stamp2020() + c.existingAge;
  plat::SetLastWriteTime((out_ / "README").string(), when);
  archiver_->Options.OverwriteMode = c.mode;
  Open("tree-zip.zip");
  // The mask names one item, so only README is extracted.
  archiver_->ExtractByMask("README", kDefaultSearchAttr, "");
  EXPECT_EQ(ReadText(out_ / "README") == "read me\n", c.replaced) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OverwriteModes,
    ::testing::Values(OverwriteCase{"always", omAlways, 0, true}, OverwriteCase{"never", omNever, -100, false},
                      OverwriteCase{"newer, existing older", omIfNewer, -100, true},
                      OverwriteCase{"newer, equal stamps", omIfNewer, 0, false},
                      OverwriteCase{"newer, existing newer", omIfNewer, 100, false},
                      OverwriteCase{"older, existing newer", omIfOlder, 100, true},
                      OverwriteCase{"older, equal stamps", omIfOlder, 1, false},
                      OverwriteCase{"older, existing older", omIfOlder, -100, false}),
    [](const ::testing::TestParamInfo<OverwriteCase>& info) {
      // "newer, equal stamps" -> "newer_equal_stamps"
      std::string name;
      // Every run of characters that are not letters or digits becomes a single '_', and leading
      // ones are dropped, because gtest allows only letters, digits and '_' in names.
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
          name += *p;
        else if (!name.empty() && name.back() != '_')
          name += '_';
      return name;
    });

// Three existing files meet the prompt. No keeps the first, and NoToAll keeps the second and
// switches OverwriteMode to omNever, so the third is kept without asking: two prompts in all.
TEST_F(ExtractTest, PromptAnswersForAllChangeTheOption) {
  WriteText(out_ / "README", "old");
  WriteText(out_ / "a.b.c", "old");
  WriteText(out_ / "tool.sh", "old");
  archiver_->Options.OverwriteMode = omPrompt;
  dialogs_->answers = {plat::DialogResult::No, plat::DialogResult::NoToAll};
  ExtractAll("tree-zip.zip");
  EXPECT_EQ(archiver_->Options.OverwriteMode, omNever);
  EXPECT_EQ(ReadText(out_ / "README"), "old");
  EXPECT_EQ(ReadText(out_ / "a.b.c"), "old");
  EXPECT_EQ(ReadText(out_ / "tool.sh"), "old");
  EXPECT_EQ(dialogs_->shown.size(), 2u) << "no prompt after No to all";

  // Reset the mode, because the first pass left it at omNever. YesToAll then turns it into
  // omAlways.
  archiver_->Options.OverwriteMode = omPrompt;
  dialogs_->answers = {plat::DialogResult::YesToAll};
  archiver_->ExtractByMask("*.*", kDefaultSearchAttr, "");
  EXPECT_EQ(archiver_->Options.OverwriteMode, omAlways);
  EXPECT_EQ(ReadText(out_ / "tool.sh"), "#!/bin/sh\necho tool\n");
}

// The handler moves dest to another path and confirms, so the item is written there and the
// existing README is left as it was.
TEST_F(ExtractTest, OverwriteHandlerCanRedirectTheFile) {
  WriteText(out_ / "README", "old");
  archiver_->Options.OverwriteMode = omPrompt;
  const std::string elsewhere = (scratch_ / "elsewhere.txt").string();
  archiver_->OnConfirmOverwrite = [&](plat::TComponent*, const std::string& source, std::string& dest, bool& confirm) {
    EXPECT_EQ(source, "README");
    EXPECT_EQ(dest, (out_ / "README").string());
    dest = elsewhere;
    confirm = true;
  };
  Open("tree-zip.zip");
  archiver_->ExtractByMask("README", kDefaultSearchAttr, "");
  EXPECT_EQ(ReadText(out_ / "README"), "old");
  EXPECT_EQ(ReadText(elsewhere), "read me\n");
}

// Setting only owner_read replaces all the permission bits, making README read-only. Each round
// opens the archive only if it is not already open.
TEST_F(ExtractTest, ReadOnlyTargets) {
  for (bool replace : {false, true}) {
    WriteText(out_ / "README", "old");
    fs::permissions(out_ / "README", fs::perms::owner_read);
    archiver_->Options.ReplaceReadOnly = replace;
    if (!archiver_->IsOpen()) Open("tree-zip.zip");
    archiver_->ExtractByMask("README", kDefaultSearchAttr, "");
    EXPECT_EQ(ReadText(out_ / "README"), replace ? "read me\n" : "old") << replace;
    // RemoveTree adds the write bit before deleting, which Windows needs for a read-only file, so
    // the next round can create README again.
    RemoveTree(out_ / "README");
  }
}

// Another program holds the target open: Windows refuses to replace it;
// POSIX gives the name to a new file and the holder keeps the old one.
TEST_F(ExtractTest, ATargetHeldOpenElsewhere) {
  WriteText(out_ / "README", "old");
  // The holder allows others to read but not to write while it stays open for the rest of the
  // test.
  plat::TFileStream holder((out_ / "README").string(), plat::fmOpenReadWrite | plat::fmShareDenyWrite);
  Open("tree-zip.zip");
  archiver_->ExtractByMask("README", kDefaultSearchAttr, "");
  EXPECT_EQ(FailureCodes(), (PerPlatform<std::vector<std::int32_t>>{{}, {19}}.Here()));
  EXPECT_EQ(ReadText(out_ / "README"), (PerPlatform<std::string>{"read me\n", "old"}.Here()));
}

TEST_F(ExtractTest, SplitArchiveDataCrossesVolumes) {
  ExtractAll("split.zip");
  // On failure, the first recorded message is printed to help diagnose it.
  EXPECT_TRUE(failures_.empty()) << (failures_.empty() ? "" : failures_[0].message);
  EXPECT_EQ(fs::file_size(out_ / "noise.bin"), 640u * 1024);
  EXPECT_EQ(ReadText(out_ / "after.txt"), "an entry after the long one\n");
}

}  // namespace
}  // namespace zip::test
