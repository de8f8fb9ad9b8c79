// zatool x and t: selection, failures one line each, exit codes, and the
// safe answers of the prompts when there is no terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "extract_support.h"

namespace zip::test {
namespace {

struct Outcome {
  int exitCode;
  std::string output;  // stderr and stdout
};

class ZatoolExtract : public ExtractTest {
 protected:
  // Runs without a terminal on stdin, in the scratch folder.
  Outcome Run(const std::string& args) {
    const fs::path log = scratch_ / "zatool.log";
    const std::string command = "cd '" + scratch_.string() + "' && " ZATOOL_PATH " " + args + " </dev/null >'" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
  }
};

TEST_F(ZatoolExtract, MasksChooseTheEntries) {
  const Outcome run = Run("x " + ExtractFixture("tree-zip.zip") + " out --mask '*.sh' --exclude 'setid*'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(fs::exists(out_ / "tool.sh"));
  EXPECT_FALSE(fs::exists(out_ / "setid.sh"));
  EXPECT_FALSE(fs::exists(out_ / "README"));
}

TEST_F(ZatoolExtract, EachFailureIsOneLine) {
  const Outcome run = Run("x " + ExtractFixture("bad-crc.zip") + " out");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output,
            "zatool: bad.txt: Invalid size or check sum of file or unsupported compression format - Native error: "
            "00008\n");
  EXPECT_TRUE(fs::exists(out_ / "good.txt"));
}

TEST_F(ZatoolExtract, PasswordsFromTheCommandLineOnly) {
  const Outcome without = Run("x " + ExtractFixture("secret-zip.zip") + " out");
  EXPECT_EQ(without.exitCode, 1);
  EXPECT_NE(without.output.find("zatool: one.txt: skipped: no password fits\n"), std::string::npos);
  EXPECT_NE(without.output.find("zatool: two.txt: skipped: no password fits\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(out_ / "one.txt"));

  const Outcome with = Run("x -p secret " + ExtractFixture("secret-zip.zip") + " out");
  EXPECT_EQ(with.exitCode, 0) << with.output;
  EXPECT_EQ(ReadText(out_ / "two.txt"), "second secret\n");
}

TEST_F(ZatoolExtract, ExistingFilesStayUnlessAskedToGo) {
  WriteText(out_ / "README", "mine");
  const Outcome prompted = Run("x " + ExtractFixture("tree-zip.zip") + " out --mask README");
  EXPECT_EQ(prompted.exitCode, 0);
  EXPECT_NE(prompted.output.find("Overwrite file"), std::string::npos);
  EXPECT_EQ(ReadText(out_ / "README"), "mine");
  EXPECT_EQ(Run("x " + ExtractFixture("tree-zip.zip") + " out --mask README --overwrite always").exitCode, 0);
  EXPECT_EQ(ReadText(out_ / "README"), "read me\n");
}

TEST_F(ZatoolExtract, TestDecodesWithoutWriting) {
  const Outcome good = Run("t " + ExtractFixture("tree-bsdtar.zip"));
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_NE(good.output.find("No errors in 6 entries"), std::string::npos) << good.output;
  const Outcome bad = Run("t " + ExtractFixture("bad-crc.zip"));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find("zatool: bad.txt: Invalid size or check sum"), std::string::npos);
  const Outcome bomb = Run("t " + ExtractFixture("bomb.zip"));
  EXPECT_EQ(bomb.exitCode, 1);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(scratch_)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"zatool.log"});
}

TEST_F(ZatoolExtract, BadArguments) {
  EXPECT_EQ(Run("x").exitCode, 2);
  EXPECT_EQ(Run("x a.zip --overwrite sometimes").exitCode, 2);
  EXPECT_EQ(Run("t a.zip b").exitCode, 2);
  EXPECT_EQ(Run("x a.zip -p").exitCode, 2);
  EXPECT_EQ(Run("x " + (scratch_ / "missing.zip").string()).exitCode, 1);
}

}  // namespace
}  // namespace zip::test
