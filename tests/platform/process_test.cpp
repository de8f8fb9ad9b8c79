/*
 * Tests starting programs from a command line, and the facts the platform reports about this
 * process. A probe program is copied into temporary directories and started. It writes its
 * arguments, one per line, to probe.log beside itself, and the tests wait for that log and compare
 * it. The fixture makes one temporary directory current and puts another at the front of PATH, so
 * each search step shows in where the log appears.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "environment.h"
#include "platform/files.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace plat {
namespace {

using testing_support::PerPlatform;
using testing_support::ReadAll;
using testing_support::ScopedEnvironment;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WorkingDirectory;

// The POSIX value comes first and the Windows one second, as in every PerPlatform here.
const PerPlatform<char> kPathListSeparator{':', ';'};

// A started program runs on its own; the test waits for what it does. The
// limit only keeps a start that went wrong from holding the run.
template <typename Condition>
bool WaitUntil(Condition done) {
  // 3000 rounds of 10 ms: about half a minute at most.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The log a probe leaves beside itself (see start_probe.cpp).
std::optional<std::string> WaitForLog(const std::string& directory) {
  const std::string log = IncludeTrailingPathDelimiter(directory) + "probe.log";
  if (!WaitUntil([&] { return FileExists(log); })) return std::nullopt;
  return ReadAll(log);
}

// Windows deletes no program while it runs: this waits for the probe to end.
void DeleteOnceEnded(const std::string& program) {
  // Done when the delete works or the file is already gone; after the bound it gives up silently.
  WaitUntil([&] { return DeleteFile(program) || !FileExists(program); });
}

void CopyProbe(const std::string& directory, const std::string& name) {
  std::filesystem::copy_file(START_PROBE_PROGRAM, Utf8Path(IncludeTrailingPathDelimiter(directory) + name));
}

std::string PathWith(const std::string& directory) {
  const char* path = ::getenv("PATH");
  // The directory goes first, so it is searched before the inherited entries. "/tmp/d" and
  // "/usr/bin" give "/tmp/d:/usr/bin" on POSIX. With no PATH the directory stands alone.
  return directory + (path ? kPathListSeparator.Here() + std::string(path) : std::string());
}

class StartProgramTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const TempDir* dir : {&work_, &pathDir_}) DeleteOnceEnded(*dir / "probe.exe");
  }

  // Member order matters: each directory exists before the current directory or PATH points at it,
  // and is destroyed after the member that points at it.
  TempDir work_;  // the current directory
  WorkingDirectory inWork_{work_.Path()};
  TempDir pathDir_;  // a directory on PATH
  ScopedEnvironment path_{"PATH", PathWith(pathDir_.Path())};
};

TEST_F(StartProgramTest, LooksInTheCurrentDirectoryBeforePath) {
  CopyProbe(work_.Path(), "probe.exe");
  CopyProbe(pathDir_.Path(), "probe.exe");
  // Both copies exist; only the one in the current directory may write a log.
  ASSERT_TRUE(StartProgram("probe.exe", SW_SHOW));
  EXPECT_EQ(WaitForLog(work_.Path()), "");
  EXPECT_FALSE(FileExists(pathDir_ / "probe.log"));
}

TEST_F(StartProgramTest, FallsBackToPathAndPassesQuotedArguments) {
  CopyProbe(pathDir_.Path(), "probe.exe");
  // There are two blanks between the name and the first argument. The quotes group words and are
  // not passed on.
  ASSERT_TRUE(StartProgram("probe.exe  \"two words\" plain", SW_HIDE));
  EXPECT_EQ(WaitForLog(pathDir_.Path()), "two words\nplain\n");
}

TEST_F(StartProgramTest, QuotesGroupAProgramPathWithBlanks) {
  ASSERT_TRUE(ForceDirectories(work_ / "Meus Programas"));
  CopyProbe(work_ / "Meus Programas", "probe.exe");
  ASSERT_TRUE(StartProgram("\"" + (work_ / "Meus Programas/probe.exe") + "\" x", SW_SHOW));
  EXPECT_EQ(WaitForLog(work_ / "Meus Programas"), "x\n");
  // TearDown removes only the probes at the top of each directory, not this one.
  DeleteOnceEnded(work_ / "Meus Programas/probe.exe");
}

TEST_F(StartProgramTest, ReportsWhatCannotBeStarted) {
  EXPECT_FALSE(StartProgram("no-such-program.exe", SW_SHOW));
  EXPECT_FALSE(StartProgram("   ", SW_SHOW));
  EXPECT_FALSE(StartProgram("", SW_SHOW));
  work_.Write("not-a-program.exe", "plain text\n");  // neither executable nor a Windows program
  EXPECT_FALSE(StartProgram("./not-a-program.exe", SW_SHOW));
}

TEST_F(StartProgramTest, PassesTheShowMode) {
  SKIP_ON_POSIX("programs have no show mode here; it is accepted and ignored");
  CopyProbe(work_.Path(), "probe.exe");
  // The log and show file are deleted after each run, so the next WaitForLog waits for a new one.
  for (const int showMode : {SW_SHOW, SW_HIDE, SW_SHOWNORMAL}) {
    SCOPED_TRACE(showMode);
    ASSERT_TRUE(StartProgram("probe.exe", showMode));
    ASSERT_TRUE(WaitForLog(work_.Path()));
    EXPECT_EQ(ReadAll(work_ / "probe.show"), std::to_string(showMode));
    DeleteFile(work_ / "probe.log");
    DeleteFile(work_ / "probe.show");
  }
}

// The system's search order: a program beside this one comes before one in
// the current directory.
TEST_F(StartProgramTest, LooksInTheProgramsOwnDirectoryFirst) {
  SKIP_ON_POSIX("only the current directory and PATH are searched here");
  const std::string ownDirectory = ExtractFilePath(ProgramPath());
  CopyProbe(ownDirectory, "probe-own.exe");
  CopyProbe(work_.Path(), "probe-own.exe");
  const bool started = StartProgram("probe-own.exe", SW_SHOW);
  // Cleanup runs before any assertion, so a failed start leaves no copies or logs beside the test
  // program.
  const std::optional<std::string> log = started ? WaitForLog(ownDirectory) : std::nullopt;
  DeleteOnceEnded(ownDirectory + "probe-own.exe");
  DeleteOnceEnded(work_ / "probe-own.exe");
  DeleteFile(ownDirectory + "probe.log");
  DeleteFile(ownDirectory + "probe.show");
  ASSERT_TRUE(started);
  EXPECT_EQ(log, "");
  EXPECT_FALSE(FileExists(work_ / "probe.log"));
}

TEST(Process, ProgramPathIsThisExecutable) {
  const std::string path = ProgramPath();
  EXPECT_EQ(ExtractFileName(path), (PerPlatform<std::string>{"platform_tests", "platform_tests.exe"}.Here()));
  EXPECT_TRUE(Utf8Path(path).is_absolute()) << path;
  EXPECT_TRUE(FileExists(path));
}

TEST(Process, AvailablePhysicalMemoryIsReported) { EXPECT_GT(AvailablePhysicalMemory(), 0u); }

}  // namespace
}  // namespace plat
