// The journal's records, the plan of a commit from a staged release, a
// commit that fails half-way, and what the next start makes of a journal
// left by a crash. The crash test (update_crash_test.py) ends a real update
// at every file operation; these cases show each rule on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/install_names.h"
#include "app/installed_version.h"
#include "app/release_commit.h"
#include "app/update_journal.h"
#include "app/update_log.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace app {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WorkingDirectory;
using Files = std::map<std::string, std::string>;  // name -> contents; a name ending in '/' is a directory

// Staged names are written relative to the install, so every Files key or step path inside the
// staging area starts with this.
const std::string kStaged = std::string(kStagingDirectory) + "/";

// A name ending in '/' becomes a directory; any other name gets its parent directories and is
// written in binary, replacing what was there.
void Make(const Files& files) {
  for (const auto& [name, contents] : files) {
    const std::filesystem::path path(name);
    if (name.back() == '/') {
      std::filesystem::create_directories(path);
    } else {
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << contents;
    }
  }
}

// Every file below the current directory but the log, and the update area's parts.
Files Tree() {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string name = entry.path().lexically_relative(".").generic_string();
    // A prefix test: skips the log and any other name that starts with the log's name.
    if (name.rfind(kLogName, 0) == 0) continue;
    // Directories get a trailing '/' and empty contents; the map's order makes the result
    // independent of the iteration's order.
    files[entry.is_directory() ? name + "/" : name] = entry.is_directory() ? "" : ReadAll(name);
  }
  return files;
}

// Members are built in order: the directory first, then the move into it, so the log and the
// journal are made with paths relative to the new directory.
class InInstall : public ::testing::Test {
 protected:
  TempDir dir;
  WorkingDirectory cwd{dir.Path()};
  TUpdateLog log{"./"};
  // Qualified because the fixture's own name hides the function of the same name.
  TUpdateJournal journal{::app::InInstall(kJournalFile)};
};

// Fields with blanks, tabs, line ends, a '%' and non-ASCII letters come back unchanged after
// encoding and decoding in sequence.
TEST(Journal, RecordsComeBackAsWritten) {
  const std::vector<JournalRecord> records = {
      {kRecordStaging, {}},
      {kRecordCommit, {}},
      {kRecordMove, {"./dados/a b.txt", "./.atualizacao/anterior/dados/a b.txt"}},
      {kRecordMove, {"./tab\there", "./line\nend\r%25"}},
      {kRecordMakeDirectory, {"./relatórios"}},
      {kRecordCommitted, {}},
  };
  std::string text;
  for (const JournalRecord& record : records) text += EncodeRecord(record);
  EXPECT_EQ(DecodeRecords(text), records);
}

TEST(Journal, ReadingStopsAtTheFirstDamagedOrCutRecord) {
  const std::string first = EncodeRecord({kRecordCommit, {}});
  const std::string second = EncodeRecord({kRecordMove, {"./a", "./b"}});
  const std::string third = EncodeRecord({kRecordCommitted, {}});
  std::string flipped = second;
  // Flips the low bit of one byte inside the second record, so it no longer decodes.
  flipped[6] ^= 0x01;
  struct Case {
    const char* name;
    std::string text;
    std::size_t records;
  } cases[] = {
      {"whole", first + second + third, 3},
      {"a byte flipped in the second", first + flipped + third, 1},
      {"the last cut before its line end", first + second + third.substr(0, third.size() - 1), 2},
      {"the last cut in its checksum", first + second + third.substr(0, third.size() - 4), 2},
      {"empty", "", 0},
      {"not ours", "hello\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeRecords(c.text).size(), c.records) << c.name;
}

TEST_F(InInstall, AJournalIsAppendedAndReadBack) {
  // Appending needs the update area to exist first.
  std::filesystem::create_directory(kUpdateArea);
  ASSERT_TRUE(journal.Append({{kRecordStaging, {}}}));
  // A batch is appended in one call; records from both calls come back in order, three in all.
  ASSERT_TRUE(journal.Append({{kRecordCommit, {}}, {kRecordMove, {"./x", "./y"}}}));
  const auto records = journal.Read();
  ASSERT_TRUE(records);
  EXPECT_EQ(records->size(), 3u);
  EXPECT_EQ(records->back(), (JournalRecord{kRecordMove, {"./x", "./y"}}));
}

// The program is moved aside to the backup name and the staged one, whatever the case of its name,
// put in place before anything else. Other replaced files are kept under the update area, its
// directories made parent first; a new file only gets its directory made, and nothing is kept for
// it.
TEST_F(InInstall, APlanPutsTheProgramFirstAndKeepsWhatItReplaces) {
  Make({{"Bremtalor.exe", "old"}, {"dados/leia-me.txt", "old"},
        {kStaged + "BREMTALOR.EXE", "new"}, {kStaged + "dados/leia-me.txt", "new"}, {kStaged + "novos/x.txt", "x"}});
  const PlanResult result = PlanCommit();
  ASSERT_TRUE(result.plan) << result.refusal;
  using K = CommitStep::Kind;
  const std::vector<CommitStep> expected = {
      {K::Move, "./Bremtalor.exe", "./Bremtalor.bkp"},
      {K::Move, "./" + kStaged + "BREMTALOR.EXE", "./Bremtalor.exe"},
      {K::MakeDirectory, "./.atualizacao/anterior", {}},
      {K::MakeDirectory, "./.atualizacao/anterior/dados", {}},
      {K::Move, "./dados/leia-me.txt", "./.atualizacao/anterior/dados/leia-me.txt"},
      {K::Move, "./" + kStaged + "dados/leia-me.txt", "./dados/leia-me.txt"},
      {K::MakeDirectory, "./novos", {}},
      {K::Move, "./" + kStaged + "novos/x.txt", "./novos/x.txt"},
  };
  EXPECT_EQ(result.plan->steps, expected);
}

TEST_F(InInstall, ReleasesThatCannotBeInstalledAreRefused) {
  struct Case {
    const char* name;
    Files files;
    const char* refusal;
  } cases[] = {
      {"the backup's name", {{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + "Bremtalor.bkp", "b"}}, "Bremtalor.bkp"},
      {"the update area", {{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + ".atualizacao/diario", "d"}}, ".atualizacao"},
      {"the log's name", {{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + "atualizarversaobremtalor.LOG", "l"}},
       "nome reservado"},
      {"a directory named as the program", {{kStaged + "bremtalor.exe/leia.txt", "x"}}, "diretório com o nome"},
      {"no program", {{kStaged + "dados/x", "x"}}, "não traz o programa"},
      {"a file where the install has a directory", {{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + "dados", "x"},
                                                    {"dados/y", "y"}}, "não é um arquivo"},
      {"a directory where the install has a file", {{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + "dados/x", "x"},
                                                    {"dados", "a file"}}, "não é um diretório"},
  };
  for (const Case& c : cases) {
    // Cleared each time so the files of one case do not change the refusal of the next; the
    // refusal is matched as a substring.
    std::filesystem::remove_all(".atualizacao");
    std::filesystem::remove_all("dados");
    Make(c.files);
    const PlanResult result = PlanCommit();
    EXPECT_FALSE(result.plan) << c.name;
    EXPECT_NE(result.refusal.find(c.refusal), std::string::npos) << c.name << ": " << result.refusal;
  }
}

TEST_F(InInstall, TwoProgramsDifferingInCaseAreRefused) {
  // On a case-insensitive file system the two staged names would be one file, so there is nothing
  // to refuse.
  SKIP_ON_WINDOWS("two names that differ only in case are one file there");
  Make({{kStaged + "BREMTALOR.EXE", "p"}, {kStaged + "Bremtalor.exe", "q"}});
  EXPECT_NE(PlanCommit().refusal.find("mais de um"), std::string::npos);
}

TEST_F(InInstall, ACommitThatFailsHalfWayIsUndoneWhole) {
  const Files old = {{"Bremtalor.exe", "old"}, {"dados/", ""}, {"dados/a.txt", "old a"}, {"dados/b.txt", "old b"}};
  Make(old);
  Make({{kStaged + "BREMTALOR.EXE", "new"}, {kStaged + "dados/a.txt", "new a"}, {kStaged + "dados/b.txt", "new b"},
        {kStaged + "dados/c/", ""}});
  const PlanResult planned = PlanCommit();
  ASSERT_TRUE(planned.plan) << planned.refusal;
  // Something already in the place where b.txt is to be kept: its move fails.
  Make({{".atualizacao/anterior/dados/b.txt", "in the way"}});
  const CommitResult result = CommitRelease(*planned.plan, journal, log);
  EXPECT_EQ(result.outcome, CommitOutcome::Failed);
  EXPECT_EQ(result.file, "./dados/b.txt");
  Files expected = old;
  expected[".atualizacao/"] = "";
  // Everything is undone: the old program and files are back, the staged ones and the directory c
  // are gone, and only the empty update area remains.
  EXPECT_EQ(Tree(), expected);
}

TEST_F(InInstall, ACommitPutsEverythingInPlaceAndCleansUp) {
  Make({{"Bremtalor.exe", "old"}, {"dados/a.txt", "old a"}, {"extra.txt", "kept"}});
  Make({{kStaged + "BREMTALOR.EXE", "new"}, {kStaged + "dados/a.txt", "new a"}, {kStaged + "vazio/", ""}});
  const PlanResult planned = PlanCommit();
  ASSERT_TRUE(planned.plan) << planned.refusal;
  EXPECT_EQ(CommitRelease(*planned.plan, journal, log).outcome, CommitOutcome::Committed);
  // The old program stays as the backup, the replaced data file is not kept, the staged empty
  // directory is created, an untouched file stays, and the update area is left empty.
  EXPECT_EQ(Tree(), (Files{{".atualizacao/", ""}, {"Bremtalor.bkp", "old"}, {"Bremtalor.exe", "new"}, {"dados/", ""},
                           {"dados/a.txt", "new a"}, {"extra.txt", "kept"}, {"vazio/", ""}}));
}

TEST_F(InInstall, ACommitRecordsTheVerifiedReleaseNumberOverTheOldOne) {
  Make({{"Bremtalor.exe", "old"}, {kVersionFile, "3\n"}, {kStaged + "BREMTALOR.EXE", "new"}});
  EXPECT_EQ(ReadInstalledVersion(), 3);
  PlanResult planned = PlanCommit();
  ASSERT_TRUE(planned.plan) << planned.refusal;
  // The number is set on the plan after planning; the commit writes whatever the plan carries,
  // replacing the 3 that was there.
  planned.plan->version = 12;
  EXPECT_EQ(CommitRelease(*planned.plan, journal, log).outcome, CommitOutcome::Committed);
  EXPECT_EQ(ReadInstalledVersion(), 12);
  EXPECT_EQ(Tree(), (Files{{".atualizacao/", ""}, {".atualizacao/estado/", ""}, {".atualizacao/estado/versao", "12\n"},
                           {"Bremtalor.bkp", "old"}, {"Bremtalor.exe", "new"}}));
  // A record that is not a number reads as none.
  Make({{kVersionFile, "doze\n"}});
  EXPECT_EQ(ReadInstalledVersion(), std::nullopt);
}

TEST_F(InInstall, TheNextStartFinishesOrUndoesWhatTheJournalSays) {
  using K = CommitStep::Kind;
  const CommitStep aside{K::Move, "./a.txt", "./.atualizacao/anterior/a.txt"};
  const CommitStep into{K::Move, "./" + kStaged + "a.txt", "./a.txt"};
  struct Case {
    const char* name;
    std::vector<JournalRecord> journal;
    Files before;
    Recovery recovery;
    Files after;
  } cases[] = {
      {"staging only: the staged files go", {{kRecordStaging, {}}},
       {{"a.txt", "old"}, {kStaged + "a.txt", "new"}}, Recovery::Undone, {{"a.txt", "old"}}},
      {"both moves of a file taken: undone",
       {{kRecordStaging, {}}, {kRecordCommit, {}}, StepRecord(aside), StepRecord(into)},
       {{"a.txt", "new"}, {".atualizacao/anterior/a.txt", "old"}}, Recovery::Undone, {{"a.txt", "old"}}},
      {"only the first move taken: undone",
       {{kRecordStaging, {}}, {kRecordCommit, {}}, StepRecord(aside), StepRecord(into)},
       {{kStaged + "a.txt", "new"}, {".atualizacao/anterior/a.txt", "old"}}, Recovery::Undone, {{"a.txt", "old"}}},
      {"committed: the clean-up is finished",
       {{kRecordStaging, {}}, {kRecordCommit, {}}, StepRecord(aside), StepRecord(into), {kRecordCommitted, {}}},
       {{"a.txt", "new"}, {".atualizacao/anterior/a.txt", "old"}}, Recovery::Finished, {{"a.txt", "new"}}},
      {"committed with a verified release's number: it is recorded too",
       {{kRecordStaging, {}}, {kRecordCommit, {}}, StepRecord(aside), StepRecord(into), {kRecordCommitted, {"7"}}},
       {{"a.txt", "new"}, {".atualizacao/anterior/a.txt", "old"}}, Recovery::Finished,
       {{"a.txt", "new"}, {".atualizacao/estado/", ""}, {".atualizacao/estado/versao", "7\n"}}},
      {"no journal, leftovers of the update area", {},
       {{"a.txt", "old"}, {kStaged + "a.txt", "new"}}, Recovery::Nothing, {{"a.txt", "old"}}},
  };
  // Each case starts from an empty update area; a journal is appended only when the case has
  // records.
  for (const Case& c : cases) {
    std::filesystem::remove_all(".atualizacao");
    std::filesystem::remove("a.txt");
    std::filesystem::create_directory(kUpdateArea);
    Make(c.before);
    if (!c.journal.empty()) {
      ASSERT_TRUE(journal.Append(c.journal));
    }
    // Staging alone, or a commit without its committed record, is undone whether one or both moves
    // of the file were taken; a committed record only finishes the clean-up and writes its number,
    // if it has one, as the installed version. Without a journal, the staged leftovers are removed
    // and nothing else.
    EXPECT_EQ(ResolveInterruptedUpdate(journal, log), c.recovery) << c.name;
    Files expected = c.after;
    expected[".atualizacao/"] = "";
    EXPECT_EQ(Tree(), expected) << c.name;
  }
}

TEST_F(InInstall, AJournalThatCannotBeReadStopsTheUpdate) {
  // Reading the journal fails, so the start resolves nothing and leaves the staged file where it
  // was.
  std::filesystem::create_directories(kJournalFile);  // a directory where the journal should be
  Make({{kStaged + "a.txt", "new"}});
  EXPECT_EQ(ResolveInterruptedUpdate(journal, log), Recovery::Stuck);
  EXPECT_TRUE(std::filesystem::exists(kStaged + "a.txt"));
}

}  // namespace
}  // namespace app
