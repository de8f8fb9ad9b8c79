#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "temp_dir.h"

namespace plat {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

TEST(Files, ExistenceTellsFilesFromDirectories) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir / "missing"));
  EXPECT_FALSE(FileExists(""));
}

TEST(Files, DeleteRemovesFilesOnly) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  ASSERT_TRUE(ForceDirectories(dir / "sub"));
  EXPECT_FALSE(DeleteFile(dir / "sub"));
  EXPECT_TRUE(DirectoryExists(dir / "sub"));
}

TEST(Files, RenameNeverReplacesAnExistingTarget) {
  TempDir dir;
  const std::string from = dir.Write("Bremtalor.exe", "old");
  const std::string taken = dir.Write("Bremtalor.bkp", "stale");
  EXPECT_FALSE(RenameFile(from, taken));
  EXPECT_EQ(ReadAll(taken), "stale");
  EXPECT_TRUE(FileExists(from));

  EXPECT_TRUE(RenameFile(from, from));  // onto itself: nothing to do, as on the desktop platform
  EXPECT_EQ(ReadAll(from), "old");

  EXPECT_TRUE(DeleteFile(taken));
  EXPECT_TRUE(RenameFile(from, taken));
  EXPECT_EQ(ReadAll(taken), "old");
  EXPECT_FALSE(FileExists(from));
  EXPECT_FALSE(RenameFile(dir / "missing", dir / "other"));
}

TEST(Files, CaseInsensitiveResolutionFindsTheOneMatchingName) {
  TempDir dir;
  const std::string upper = dir.Write("BREMTALOR.EXE", "new");
  EXPECT_EQ(ResolveNameCaseInsensitive(dir / "Bremtalor.exe"), upper);
  EXPECT_EQ(ResolveNameCaseInsensitive(upper), upper);
  EXPECT_EQ(ResolveNameCaseInsensitive(dir / "Other.exe"), dir / "Other.exe");

  dir.Write("bremtalor.exe", "another");  // two candidates: no guessing
  EXPECT_EQ(ResolveNameCaseInsensitive(dir / "Bremtalor.Exe"), dir / "Bremtalor.Exe");
}

TEST(Files, CaseInsensitiveResolutionInTheCurrentDirectory) {
  TempDir dir;
  dir.Write("BREMTALOR.EXE", "new");
  const std::string previous = CurrentDirectory();
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  EXPECT_EQ(ResolveNameCaseInsensitive("Bremtalor.exe"), "BREMTALOR.EXE");
  ASSERT_EQ(::chdir(previous.c_str()), 0);
}

TEST(Files, AttributesFollowTheFileModeAndName) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  const std::string hidden = dir.Write(".hidden", "x");
  EXPECT_EQ(GetFileAttributes(file), faArchive);
  EXPECT_EQ(GetFileAttributes(hidden), faArchive | faHidden);
  EXPECT_EQ(GetFileAttributes(dir.Path()), faDirectory);
  EXPECT_EQ(GetFileAttributes(dir / "missing"), std::nullopt);

  ASSERT_TRUE(SetReadOnly(file, true));
  EXPECT_EQ(GetFileAttributes(file), faArchive | faReadOnly);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u);
  ASSERT_TRUE(SetReadOnly(file, false));
  EXPECT_EQ(GetFileAttributes(file), faArchive);

  ASSERT_TRUE(SetPermissions(file, 0750));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST(Files, LastWriteTimeRoundTrips) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  const std::time_t when = 946684800;  // 2000-01-01 00:00:00 UTC
  ASSERT_TRUE(SetLastWriteTime(file, when));
  EXPECT_EQ(GetLastWriteTime(file), when);
  EXPECT_EQ(GetLastWriteTime(dir / "missing"), std::nullopt);
  EXPECT_FALSE(SetLastWriteTime(dir / "missing", when));
}

TEST(Files, ForceDirectoriesCreatesEveryMissingParent) {
  TempDir dir;
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir / "a/b/"));  // already there
  dir.Write("file", "x");
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST(Files, DiskQueries) {
  TempDir dir;
  const auto free = DiskFreeBytes(dir.Path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(DiskFreeBytes(dir / "missing"), std::nullopt);
  EXPECT_FALSE(IsRemovableDrive(dir / "missing"));
}

struct PathCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* withDelimiter;
};

TEST(Files, PathPartsSplitAtTheLastDelimiter) {
  const PathCase cases[] = {
      {"/opt/app/Bremtalor.exe", "/opt/app/", "Bremtalor.exe", "/opt/app/Bremtalor.exe/"},
      {"./Zelmarin.ini", "./", "Zelmarin.ini", "./Zelmarin.ini/"},
      {"Bremtalor.zip", "", "Bremtalor.zip", "Bremtalor.zip/"},
      {"/opt/app/", "/opt/app/", "", "/opt/app/"},
      {"/", "/", "", "/"},
      {"", "", "", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path), c.directory);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.withDelimiter);
  }
}

TEST(Files, CurrentDirectoryIsAbsolute) {
  const std::string cwd = CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
  EXPECT_TRUE(DirectoryExists(cwd));
}

}  // namespace
}  // namespace plat
