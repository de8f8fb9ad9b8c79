// zatool l: what a user sees for good and bad archives, and the exit codes.
#include <gtest/gtest.h>
#include <string>

#include "fixture_paths.h"
#include "zatool_run.h"

namespace zip {
namespace {

using testing_support::ToolRun;
using test::Quoted;
using test::Zatool;

// A fixture's path as one word of the command line.
std::string QuotedFixture(const std::string& name) { return Quoted(test::Fixture(name)); }

TEST(ZatoolList, ShowsEntriesCommentsAndTotals) {
  const ToolRun run = Zatool("l " + QuotedFixture("stored.zip"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Comment: Archive comment\n"), std::string::npos);
  EXPECT_NE(run.output.find("  Stored             6    0%  363a3020  -----  "), std::string::npos);
  EXPECT_NE(run.output.find("  a.txt\n" + std::string(80, ' ') + "entry comment\n"), std::string::npos);
  EXPECT_NE(run.output.find("---D-"), std::string::npos);
  EXPECT_NE(run.output.find("  5 entries\n"), std::string::npos);

  const ToolRun encrypted = Zatool("l " + QuotedFixture("encrypted.zip"));
  EXPECT_NE(encrypted.output.find("  Defl*   "), std::string::npos);
  const ToolRun damaged = Zatool("l " + QuotedFixture("comment_trailing.zip"));
  EXPECT_EQ(damaged.exitCode, 0);
  EXPECT_NE(damaged.output.find("No end record"), std::string::npos);
}

// The names listed are the ones x writes: names without the UTF-8 flag are
// OEM text when made on MS-DOS or Windows, stored bytes when made elsewhere,
// unless an option says which.
TEST(ZatoolList, NamesAreThoseThatExtractionUses) {
  const std::pair<std::string, std::string> cases[] = {
      {"l " + QuotedFixture("infozip_utf8_name.zip"), "  ação.txt\n"},
      {"l " + QuotedFixture("utf8_name.zip"), "  ação.txt\n"},
      {"l --raw-names " + QuotedFixture("utf8_name.zip"), "  ação.txt\n"},
      {"l " + QuotedFixture("cp850_name.zip"), "  ação.txt\n"},
      {"l --raw-names " + QuotedFixture("cp850_name.zip"), "  a\x87\xc6o.txt\n"},
      {"l " + QuotedFixture("unix_unflagged_name.zip"), "  a\x87\xc6o.txt\n"},
      {"l --oem-names " + QuotedFixture("unix_unflagged_name.zip"), "  ação.txt\n"},
  };
  for (const auto& [args, line] : cases) {
    const ToolRun run = Zatool(args);
    EXPECT_EQ(run.exitCode, 0) << args;
    EXPECT_NE(run.output.find(line), std::string::npos) << args << "\n" << run.output;
  }
  EXPECT_EQ(Zatool("l --oem-names").exitCode, 10);
}

// Names and comments from an archive can't drive the terminal.
TEST(ZatoolList, ControlCharactersInNamesAreShownEscaped) {
  const ToolRun run = Zatool("l " + QuotedFixture("control_names.zip"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
  EXPECT_NE(run.output.find("  ^[]0;owned^Gtitle.txt\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("  line^Mover.txt\n"), std::string::npos);
  EXPECT_NE(run.output.find("  csi<U+009B>2J.txt\n"), std::string::npos);
  EXPECT_NE(run.output.find("^[[31mred^[[0m\n"), std::string::npos);  // the entry comment
}

TEST(ZatoolList, WhatCannotBeOpenedIsAClearErrorAndANonZeroExit) {
  const std::pair<std::string, std::string> cases[] = {
      {"l " + Quoted("/nonexistent/x.zip"), "zatool: File \"/nonexistent/x.zip\" not found - Native error: 00012\n"},
      {"l " + QuotedFixture("no_structure.bin"), "zatool: Invalid archive file. - Native error: 00035\n"},
      {"l " + QuotedFixture("lying_count.zip"), "zatool: Stream read error\n"},
      {"l " + QuotedFixture("locator_without_zip64.zip"),
       "zatool: Cannot find Zip64 directory end record - Native error: 00040\n"},
  };
  for (const auto& [args, message] : cases) {
    const ToolRun run = Zatool(args);
    EXPECT_EQ(run.exitCode, args.find("nonexistent") != std::string::npos ? 9 : 3) << args;
    EXPECT_EQ(run.output, message);
  }
  EXPECT_EQ(Zatool("").exitCode, 10);
  EXPECT_EQ(Zatool("l").exitCode, 10);
}

}  // namespace
}  // namespace zip
