// zatool x and t: selection, failures one line each, exit codes, and the
// safe answers of the prompts when there is no terminal.
#include <gtest/gtest.h>

#include "extract_support.h"
#include "zatool_run.h"

namespace zip::test {
namespace {

using Outcome = testing_support::ToolRun;

// A fixture's path as one word of the command line.
std::string QuotedFixture(const std::string& name) { return Quoted(ExtractFixture(name)); }

class ZatoolExtract : public ExtractTest {
 protected:
  // Runs in the scratch folder, which the tool inherits as its current
  // directory.
  Outcome Run(const std::string& args) {
    const fs::path previous = fs::current_path();
    fs::current_path(scratch_);
    Outcome run = Zatool(args);
    fs::current_path(previous);
    return run;
  }
};

TEST_F(ZatoolExtract, MasksChooseTheEntries) {
  const Outcome run =
      Run("x " + QuotedFixture("tree-zip.zip") + " out --mask " + Quoted("*.sh") + " --exclude " + Quoted("setid*"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(fs::exists(out_ / "tool.sh"));
  EXPECT_FALSE(fs::exists(out_ / "setid.sh"));
  EXPECT_FALSE(fs::exists(out_ / "README"));
}

TEST_F(ZatoolExtract, EachFailureIsOneLine) {
  const Outcome run = Run("x " + QuotedFixture("bad-crc.zip") + " out");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            "zatool: bad.txt: Invalid size or check sum of file or unsupported compression format - Native error: "
            "00008\n");
  EXPECT_TRUE(fs::exists(out_ / "good.txt"));
}

TEST_F(ZatoolExtract, PasswordsFromTheCommandLineOnly) {
  const Outcome without = Run("x " + QuotedFixture("secret-zip.zip") + " out");
  EXPECT_EQ(without.exitCode, 2);
  EXPECT_NE(without.output.find("zatool: one.txt: skipped: no password fits\n"), std::string::npos);
  EXPECT_NE(without.output.find("zatool: two.txt: skipped: no password fits\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_ / "one.txt"));

  const Outcome with = Run("x -p secret " + QuotedFixture("secret-zip.zip") + " out");
  EXPECT_EQ(with.exitCode, 0) << with.output;
  EXPECT_EQ(ReadText(out_ / "two.txt"), "second secret\n");
}

TEST_F(ZatoolExtract, ExistingFilesStayUnlessAskedToGo) {
  WriteText(out_ / "README", "mine");
  const Outcome prompted = Run("x " + QuotedFixture("tree-zip.zip") + " out --mask README");
  EXPECT_EQ(prompted.exitCode, 0);
  EXPECT_NE(prompted.output.find("Overwrite file"), std::string::npos);
  EXPECT_EQ(ReadText(out_ / "README"), "mine");
  EXPECT_EQ(Run("x " + QuotedFixture("tree-zip.zip") + " out --mask README --overwrite always").exitCode, 0);
  EXPECT_EQ(ReadText(out_ / "README"), "read me\n");
}

TEST_F(ZatoolExtract, TestDecodesWithoutWriting) {
  const Outcome good = Run("t " + QuotedFixture("tree-bsdtar.zip"));
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_NE(good.output.find("No errors in 6 entries"), std::string::npos) << good.output;
  const Outcome bad = Run("t " + QuotedFixture("bad-crc.zip"));
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.output.find("zatool: bad.txt: Invalid size or check sum"), std::string::npos);
  const Outcome bomb = Run("t " + QuotedFixture("bomb.zip"));
  EXPECT_EQ(bomb.exitCode, 2);
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(ZatoolExtract, BadArguments) {
  EXPECT_EQ(Run("x").exitCode, 10);
  EXPECT_EQ(Run("x a.zip --overwrite sometimes").exitCode, 10);
  EXPECT_EQ(Run("t a.zip b").exitCode, 10);
  EXPECT_EQ(Run("x a.zip -p").exitCode, 10);
  EXPECT_EQ(Run("t a.zip --keep-modes").exitCode, 10);
  EXPECT_EQ(Run("x " + Quoted((scratch_ / "missing.zip").string())).exitCode, 9);
}

}  // namespace
}  // namespace zip::test
