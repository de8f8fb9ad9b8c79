// zatool x and t: selection, failures one line each, exit codes, and the
// safe answers of the prompts when there is no terminal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>

#include "support/on_platform.h"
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

// Bytes after the end record hide it: the entries are extracted from the
// rebuilt directory with a warning and status 1, and the central headers
// still there give their Unix modes.
TEST_F(ZatoolExtract, ARebuiltDirectoryIsAWarning) {
  const Outcome run = Run("x " + QuotedFixture("padded.zip") + " out");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "zatool: warning: " + ExtractFixture("padded.zip") +
                            ": no valid end record (bytes after it?): the directory was rebuilt from the local headers\n");
  EXPECT_EQ(ReadText(out_ / "plain.txt"), "plain\n");
  if (!testing_support::kOnWindows) {
    EXPECT_EQ(ModeOf(out_ / "tool.sh"), 0750u);
    EXPECT_EQ(ModeOf(out_ / "plain.txt"), 0600u);
  }
  EXPECT_EQ(Run("t " + QuotedFixture("padded.zip")).exitCode, 1);
}

TEST_F(ZatoolExtract, KeepModesKeepsTheSetIdBits) {
  SKIP_ON_WINDOWS("files have no set-id bits there");
  EXPECT_EQ(Run("x " + QuotedFixture("modes.zip") + " out").exitCode, 0);
  EXPECT_EQ(ModeOf(out_ / "setuid.sh"), 0755u);
  RemoveTree(out_);
  EXPECT_EQ(Run("x " + QuotedFixture("modes.zip") + " out --keep-modes").exitCode, 0);
  EXPECT_EQ(ModeOf(out_ / "setuid.sh"), 04755u);
}

#ifndef _WIN32
// A full file system: the file's name and the system's reason, status 50,
// and no partial file.
TEST_F(ZatoolExtract, AFullFileSystemIsSaidToBeFull) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system (tmpfs) can be mounted only as root";
  fs::create_directories(out_);
  const std::string mount = "mount -t tmpfs -o size=1m tmpfs " + Quoted(out_.string()) + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "this system refused to mount a tmpfs";
  const Outcome run = Run("x " + QuotedFixture("large.zip") + " out");
  const bool partial = fs::exists(out_ / "large.bin");
  EXPECT_EQ(std::system(("umount " + Quoted(out_.string())).c_str()), 0);
  EXPECT_EQ(run.exitCode, 50);
  EXPECT_EQ(run.output, "zatool: large.bin: Write to stream error: No space left on device - Native error: 00046\n");
  EXPECT_FALSE(partial);
}
#endif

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
