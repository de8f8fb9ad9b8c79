/*
 * Tests the events an extraction raises and how it handles failed items and passwords, all on the
 * ExtractTest fixture from extract_support.h. RecordedRun attaches handlers for overall progress,
 * file progress, confirmation and extraction, and writes each event as a short line into events.
 * Its two knobs can cancel the run at a chosen overall event or refuse one name at confirmation.
 * The remaining tests choose failure actions through failureAction_ or OnProcessFileFailure,
 * answer the built-in prompts through dialogs_, and supply passwords to two encrypted fixtures.
 */
#include <gtest/gtest.h>

#include "extract_support.h"
#include "platform/file_stream.h"
#include "zip/dir_manager.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip::test {
namespace {

// Records the events of a run as short lines.
class RecordedRun : public ExtractTest {
 protected:
  // The base SetUp runs first, so archiver_ exists before the handlers are attached to it.
  void SetUp() override {
    ExtractTest::SetUp();
    archiver_->OnOverallProgress = [this](plat::TComponent*, double progress, TZAProcessOperation op,
                                          TZAProgressPhase phase, bool& cancel) {
      EXPECT_EQ(op, opExtract);
      // Running events are recorded without a percentage; begin and finish record it as an int,
      // which is 0 and 100 in the tests here.
      Record("overall " + Phase(phase) + (phase == ppRunning ? "" : " " + std::to_string(int(progress))));
      // The counter goes down on every overall event and cancels only when it reads 0: 1 cancels
      // on the second event, and -1 never reaches 0.
      if (cancelOnOverall-- == 0) cancel = true;
    };
    archiver_->OnFileProgress = [this](plat::TComponent*, const std::string& name, double, TZAProcessOperation,
                                       TZAProgressPhase phase, bool&) {
      // Running file events are dropped, so only the begin and finish of each file are recorded.
      if (phase != ppRunning) Record("file " + Phase(phase) + " " + name);
    };
    archiver_->OnConfirmProcessFile = [this](plat::TComponent*, const std::string& name, TZAProcessOperation,
                                             bool& confirm) {
      Record("confirm " + name);
      // Only the one name equal to skipByConfirm is refused.
      confirm = name != skipByConfirm;
    };
    archiver_->OnExtractFile = [this](plat::TComponent*, std::string& name, std::uint32_t&, const std::string&) {
      Record("extract " + name);
    };
  }

  static std::string Phase(TZAProgressPhase phase) {
    return phase == ppBegin ? "begin" : phase == ppFinish ? "finish" : "running";
  }
  void Record(const std::string& line) {
    // A line equal to the last one is not added again, so a run of identical events shows once.
    if (events.empty() || events.back() != line) events.push_back(line);
  }

  std::vector<std::string> events;
  int cancelOnOverall = -1;  // which overall event cancels; -1: none
  std::string skipByConfirm;
};

TEST_F(RecordedRun, EventsInOrder) {
  // Names are reported with backslash separators, and that is the form used here.
  skipByConfirm = "y\\readme.txt";
  ExtractAll("same-names.zip");
  // The refused y\readme.txt gets a confirm event but no begin, extract or finish, and the single
  // overall running line falls inside x\readme.txt.
  const std::vector<std::string> expected = {
      "overall begin 0",       "confirm x\\",           "file begin x\\",         "extract x\\",
      "file finish x\\",       "confirm x\\readme.txt", "file begin x\\readme.txt", "extract x\\readme.txt",
      "overall running",       "file finish x\\readme.txt", "confirm y\\",          "file begin y\\",
      "extract y\\",           "file finish y\\",       "confirm y\\readme.txt",  "overall finish 100",
  };
  EXPECT_EQ(events, expected);
  EXPECT_FALSE(fs::exists(out_ / "y/readme.txt"));
}

TEST_F(RecordedRun, CancelInTheFirstEventProcessesNothing) {
  cancelOnOverall = 0;
  ExtractAll("tree-zip.zip");
  EXPECT_EQ(events, std::vector<std::string>{"overall begin 0"});
  // A cancel at the first event stops the run before the output directory is made.
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(RecordedRun, CancelWhileDecodingDeletesThePartialFile) {
  cancelOnOverall = 1;  // the first running event, inside x/readme.txt
  ExtractAll("same-names.zip");
  EXPECT_FALSE(fs::exists(out_ / "x/readme.txt"));
  // Besides the partial file, no later item is extracted, yet the run still ends with its finish
  // event.
  EXPECT_FALSE(fs::exists(out_ / "y"));
  EXPECT_EQ(events.back(), "overall finish 100");
}

// A run's cancel belongs to that run: decoding an item by itself afterwards
// still judges it, and raises no progress events.
TEST_F(RecordedRun, CancelledRunLeavesNoStateForALaterDecode) {
  cancelOnOverall = 1;  // the first running event
  ExtractAll("bad-crc.zip");
  ASSERT_EQ(events.back(), "overall finish 100");
  const TZADirArray& items = archiver_->DirManager()->Items;
  std::int32_t bad = 0;
  while (items.ItemPtr(bad).FileName != "bad.txt") ++bad;
  events.clear();
  plat::TMemoryStream out;
  try {
    archiver_->DecodeItem(bad, out);
    FAIL() << "no error";
  } catch (const EZAException& error) {
    EXPECT_EQ(error.NativeError(), zeCorruptedData);
  }
  // The decode still checks the CRC after the cancelled run, and it raises none of the events that
  // the attached handlers record.
  EXPECT_TRUE(events.empty());
}

TEST_F(RecordedRun, EmptyArchiveRaisesOnlyTheRunEvents) {
  ExtractAll("empty.zip");
  EXPECT_EQ(events, (std::vector<std::string>{"overall begin 0", "overall finish 100"}));
}

TEST_F(ExtractTest, CorruptedCrcDeletesTheFileUnlessKept) {
  ExtractAll("bad-crc.zip");
  // bad.txt fails with code 8 while good.txt is still extracted.
  ASSERT_EQ(FailureCodes(), std::vector<std::int32_t>{8});
  EXPECT_EQ(failures_[0].fileName, "bad.txt");
  EXPECT_EQ(failures_[0].message,
            "ZipArchiver: Invalid size or check sum of file or unsupported compression format - Native error: 00008");
  EXPECT_FALSE(fs::exists(out_ / "bad.txt"));
  EXPECT_EQ(ReadText(out_ / "good.txt"), "fine\n");

  archiver_->ExtractCorruptedFiles = true;
  archiver_->ExtractByMask("bad.txt", kDefaultSearchAttr, "");
  // With corrupted files kept, extracting bad.txt again adds no failure.
  EXPECT_EQ(failures_.size(), 1u);
  // The kept file is 50 × 20 = 1000 bytes.
  EXPECT_EQ(fs::file_size(out_ / "bad.txt"), 50u * 20);
}

TEST_F(ExtractTest, FailureActions) {
  struct Case {
    TZAAction action;
    std::vector<std::int32_t> expected;
    // Skip carries on to good.txt; Abort ends the run before good.txt is written.
    bool goodExtracted;
  } cases[] = {
      {actSkip, {8}, true},
      {actAbort, {8}, false},
  };
  for (const Case& c : cases) {
    failures_.clear();
    fs::remove_all(out_);
    failureAction_ = c.action;
    // A run can leave the archive closed, so it is opened again when needed before the next case.
    if (!archiver_->IsOpen()) Open("bad-crc.zip");
    archiver_->ExtractByMask("*.*", kDefaultSearchAttr, "");
    EXPECT_EQ(FailureCodes(), c.expected) << int(c.action);
    EXPECT_EQ(fs::exists(out_ / "good.txt"), c.goodExtracted) << int(c.action);
  }
}

TEST_F(ExtractTest, RetryAttemptsTheItemAgain) {
  int attempts = 0;
  archiver_->OnProcessFileFailure = [&](plat::TComponent*, const std::string&, TZAProcessOperation, std::int32_t,
                                        std::int32_t, const std::string&, TZAAction& action) {
    // The second attempt keeps what it decodes.
    archiver_->ExtractCorruptedFiles = true;
    // The first failure answers with actRetry, and by then corrupted files are kept, so the retry
    // succeeds and the handler is called only once.
    action = ++attempts < 2 ? actRetry : actAbort;
  };
  ExtractAll("bad-crc.zip");
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(fs::exists(out_ / "bad.txt"));
  EXPECT_TRUE(fs::exists(out_ / "good.txt"));
}

TEST_F(ExtractTest, BuiltInFailurePromptShowsTheMessage) {
  // With no handler, the failure goes to the built-in prompt, and the Ignore answer lets the run
  // reach good.txt.
  archiver_->OnProcessFileFailure = nullptr;
  dialogs_->answers = {plat::DialogResult::Ignore};
  ExtractAll("bad-crc.zip");
  ASSERT_EQ(dialogs_->shown.size(), 1u);
  EXPECT_EQ(dialogs_->shown[0],
            "ZipArchiver: Invalid size or check sum of file or unsupported compression format - Native error: 00008. "
            "File processing error, possibly disk is full");
  EXPECT_TRUE(fs::exists(out_ / "good.txt"));
}

TEST_F(ExtractTest, Deflate64IsRefusedWithoutTheComponentName) {
  ExtractAll("deflate64.zip");
  ASSERT_EQ(FailureCodes(), std::vector<std::int32_t>{55});
  // Unlike code 8, this message has no "ZipArchiver:" prefix.
  EXPECT_EQ(failures_[0].message, "Deflate64 compression method is not supported - Native error: 00055");
  EXPECT_FALSE(fs::exists(out_ / "big.txt"));
}

// Each password test runs once for every fixture listed in INSTANTIATE_TEST_SUITE_P.
class Passwords : public ExtractTest, public ::testing::WithParamInterface<const char*> {};

// Info-ZIP's entries are checked against the time (flag bit 3), 7-Zip's
// against the CRC.
TEST_P(Passwords, WrongThenRightThroughTheHandler) {
  std::vector<std::string> asked;
  archiver_->Password = "wrong";
  archiver_->OnPassword = [&](plat::TComponent*, const std::string& name, std::string& password, bool& skip) {
    asked.push_back(name + ":" + password);
    password = "secret";
    skip = false;
  };
  ExtractAll(GetParam());
  EXPECT_TRUE(failures_.empty());
  // The handler is asked only for one.txt, because two.txt is opened with the kept "secret".
  EXPECT_EQ(asked, std::vector<std::string>{"one.txt:wrong"}) << "the password that worked is kept";
  EXPECT_EQ(ReadText(out_ / "two.txt"), "second secret\n");
  EXPECT_EQ(archiver_->Password, "secret");
}

TEST_P(Passwords, SkippedItemsLeaveNoFileAndNoFailure) {
  // Skipping every item must produce no failure and no file.
  archiver_->OnPassword = [](plat::TComponent*, const std::string&, std::string&, bool& skip) { skip = true; };
  ExtractAll(GetParam());
  EXPECT_TRUE(failures_.empty());
  EXPECT_FALSE(fs::exists(out_ / "one.txt"));
  EXPECT_FALSE(fs::exists(out_ / "two.txt"));
}

TEST_P(Passwords, BuiltInInputBoxAsks) {
  dialogs_->passwords = {"secret"};
  ExtractAll(GetParam());
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(dialogs_->shown, std::vector<std::string>{"Password for \"one.txt\""});
  // The extracted file must be 13 × 50 = 650 bytes.
  EXPECT_EQ(ReadText(out_ / "one.txt").size(), 13u * 50);
}

INSTANTIATE_TEST_SUITE_P(Tools, Passwords, ::testing::Values("secret-zip.zip", "secret-7z.zip"));

}  // namespace
}  // namespace zip::test
