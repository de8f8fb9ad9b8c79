#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "temp_dir.h"

namespace plat {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// A started program runs on its own; the test waits for the file it leaves.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 500 && !FileExists(path + ".done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ReadAll(path);
}

// An executable script that writes `tag` and its arguments, one per line, to `out`.
void WriteProbe(const TempDir& dir, const std::string& name, const std::string& tag, const std::string& out) {
  const std::string script = dir.Write(name, "#!/bin/sh\n{ echo " + tag + "; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                                 out + "'\ntouch '" + out + ".done'\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
}

class StartProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = CurrentDirectory();
    previousPath_ = ::getenv("PATH");
    ASSERT_EQ(::chdir(work_.Path().c_str()), 0);
    ::setenv("PATH", (pathDir_.Path() + ":" + previousPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", previousPath_.c_str(), 1);
    ASSERT_EQ(::chdir(previousDirectory_.c_str()), 0);
  }

  TempDir work_;     // the current directory
  TempDir pathDir_;  // a directory on PATH
  TempDir out_;
  std::string previousDirectory_;
  std::string previousPath_;
};

TEST_F(StartProgramTest, LooksInTheCurrentDirectoryBeforePath) {
  WriteProbe(work_, "probe.exe", "current", out_ / "log");
  WriteProbe(pathDir_, "probe.exe", "path", out_ / "log");
  ASSERT_TRUE(StartProgram("probe.exe", SW_SHOW));
  EXPECT_EQ(WaitForFile(out_ / "log"), "current\n");
}

TEST_F(StartProgramTest, FallsBackToPathAndPassesQuotedArguments) {
  WriteProbe(pathDir_, "probe.exe", "path", out_ / "log");
  ASSERT_TRUE(StartProgram("probe.exe  \"two words\" plain", SW_HIDE));
  EXPECT_EQ(WaitForFile(out_ / "log"), "path\ntwo words\nplain\n");
}

TEST_F(StartProgramTest, ReportsWhatCannotBeStarted) {
  EXPECT_FALSE(StartProgram("no-such-program.exe", SW_SHOW));
  EXPECT_FALSE(StartProgram("   ", SW_SHOW));
  work_.Write("not-executable.exe", "#!/bin/sh\n");
  EXPECT_FALSE(StartProgram("./not-executable.exe", SW_SHOW));
}

TEST(Process, ProgramPathIsThisExecutable) {
  const std::string path = ProgramPath();
  EXPECT_EQ(ExtractFileName(path), "platform_tests");
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(FileExists(path));
}

TEST(Process, AvailablePhysicalMemoryIsReported) { EXPECT_GT(AvailablePhysicalMemory(), 0u); }

}  // namespace
}  // namespace plat
