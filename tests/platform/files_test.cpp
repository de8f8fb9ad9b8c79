/*
 * Tests the file-system helpers: existence, deletion, renaming, case-insensitive name lookup,
 * attributes and permissions, write times, making directories, disk queries, names outside ASCII
 * and path splitting. Each test makes its own TempDir. Where Windows and POSIX differ,
 * expectations are PerPlatform pairs with the POSIX value first, picked by Here, or the test is
 * skipped with its reason. NamesIn lists a directory through std::filesystem rather than through
 * the helpers under test, so a name's spelling on disk can be checked on its own.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"
#include "support/working_directory.h"

namespace plat {
namespace {

using testing_support::kOnWindows;
using testing_support::PerPlatform;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::Utf8Path;
using testing_support::WorkingDirectory;

// The names in `directory` exactly as the file system spells them.
std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(directory))) {
    // The name is taken as its UTF-8 bytes through u8string; the sort makes the result independent
    // of the order the directory yields entries.
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, ExistenceTellsFilesFromDirectories) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir.Path()));
  EXPECT_FALSE(FileExists(dir / "missing"));
  // An empty path counts as missing.
  EXPECT_FALSE(FileExists(""));
}

TEST(Files, DeleteRemovesFilesOnly) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  // A second delete of the same file fails because it is already gone.
  EXPECT_FALSE(DeleteFile(file));
  ASSERT_TRUE(ForceDirectories(dir / "sub"));
  // DeleteFile refuses a directory and leaves it in place.
  EXPECT_FALSE(DeleteFile(dir / "sub"));
  EXPECT_TRUE(DirectoryExists(dir / "sub"));
}

TEST(Files, RenameNeverReplacesAnExistingTarget) {
  TempDir dir;
  const std::string from = dir.Write("Bremtalor.exe", "old");
  const std::string taken = dir.Write("Bremtalor.bkp", "stale");
  // Renaming onto a name that exists fails and leaves both files as they were, so an old backup
  // has to be deleted first, as done below.
  EXPECT_FALSE(RenameFile(from, taken));
  EXPECT_EQ(ReadAll(taken), "stale");
  EXPECT_TRUE(FileExists(from));

  EXPECT_TRUE(RenameFile(from, from));  // onto itself: nothing to do, as on the desktop platform
  EXPECT_EQ(ReadAll(from), "old");

  EXPECT_TRUE(DeleteFile(taken));
  EXPECT_TRUE(RenameFile(from, taken));
  EXPECT_EQ(ReadAll(taken), "old");
  EXPECT_FALSE(FileExists(from));
  // A missing source fails as well.
  EXPECT_FALSE(RenameFile(dir / "missing", dir / "other"));
}

// The last step of an update: the new program, extracted under its upper-case
// name, takes the name it is started by. Where names ignore case this is
// the same file under a new spelling.
TEST(Files, RenameToAnotherLetterCaseRespellsTheName) {
  TempDir dir;
  dir.Write("BREMTALOR.EXE", "new");
  EXPECT_TRUE(RenameFile(dir / "BREMTALOR.EXE", dir / "Bremtalor.exe"));
  EXPECT_EQ(ReadAll(dir / "Bremtalor.exe"), "new");
  // Under Wine the test stops after the content check, because the spelling check below would fail
  // there.
  SKIP_UNDER_WINE("its MoveFileExW reports success for a new letter case but keeps the old spelling");
  // Exactly one entry with the new spelling shows the name itself changed on disk and no second
  // file was left behind.
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Bremtalor.exe"});
}

struct ResolveCase {
  const char* asked;
  PerPlatform<const char*> resolved;
};

TEST(Files, CaseInsensitiveResolutionFindsTheFile) {
  TempDir dir;
  dir.Write("BREMTALOR.EXE", "new");
  // Where the file system ignores case the name already finds the file.
  const ResolveCase cases[] = {
      {"Bremtalor.exe", {"BREMTALOR.EXE", "Bremtalor.exe"}},
      {"BREMTALOR.EXE", {"BREMTALOR.EXE", "BREMTALOR.EXE"}},
      {"Other.exe", {"Other.exe", "Other.exe"}},
  };
  // On POSIX the helper finds the one upper-case file on disk; on Windows the name comes back as
  // asked. A name that matches nothing comes back unchanged and does not exist.
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.asked);
    const std::string resolved = ResolveNameCaseInsensitive(dir / c.asked);
    EXPECT_EQ(resolved, dir / c.resolved.Here());
    EXPECT_EQ(FileExists(resolved), std::string(c.asked) != "Other.exe");
  }

  // A relative name is resolved against the working directory set here while inDir is in scope.
  const WorkingDirectory inDir(dir.Path());
  EXPECT_EQ(ResolveNameCaseInsensitive("Bremtalor.exe"), (PerPlatform<std::string>{"BREMTALOR.EXE", "Bremtalor.exe"}.Here()));
}

TEST(Files, CaseInsensitiveResolutionDoesNotGuessBetweenTwoNames) {
  SKIP_ON_WINDOWS("names that differ only in letter case are one name there");
  TempDir dir;
  dir.Write("BREMTALOR.EXE", "new");
  dir.Write("bremtalor.exe", "another");
  // With two names that differ only in case, the asked name is returned unchanged rather than
  // either candidate.
  EXPECT_EQ(ResolveNameCaseInsensitive(dir / "Bremtalor.Exe"), dir / "Bremtalor.Exe");
}

TEST(Files, AttributesOfFilesAndDirectories) {
  TempDir dir;
  // A plain new file reports just faArchive, a directory just faDirectory, and a missing or empty
  // path nullopt.
  EXPECT_EQ(GetFileAttributes(dir.Write("a.txt", "x")), faArchive);
  EXPECT_EQ(GetFileAttributes(dir.Path()), faDirectory);
  EXPECT_EQ(GetFileAttributes(dir / "missing"), std::nullopt);
  EXPECT_EQ(GetFileAttributes(""), std::nullopt);
}

TEST(Files, DotNamesAreHidden) {
  SKIP_ON_WINDOWS("a leading dot hides nothing there (Wine reports such names hidden all the same)");
  TempDir dir;
  EXPECT_EQ(GetFileAttributes(dir.Write(".hidden", "x")), faArchive | faHidden);
}

TEST(Files, ReadOnlyRoundTrips) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  ASSERT_TRUE(SetReadOnly(file, true));
  EXPECT_EQ(GetFileAttributes(file), faArchive | faReadOnly);
  // Setting read-only on a file that already is read-only still succeeds.
  EXPECT_TRUE(SetReadOnly(file, true));  // already so
  ASSERT_TRUE(SetReadOnly(file, false));
  EXPECT_EQ(GetFileAttributes(file), faArchive);
  EXPECT_FALSE(SetReadOnly(dir / "missing", true));
}

// A read-only file is only protected from deletion where the attribute is
// the file's own; on POSIX deleting is a matter of the directory.
TEST(Files, ReadOnlyFilesAndDeletion) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  ASSERT_TRUE(SetReadOnly(file, true));
  // POSIX first: there the delete succeeds despite the read-only bit; on Windows it fails and the
  // file stays, which FileExists checks against kOnWindows.
  EXPECT_EQ(DeleteFile(file), (PerPlatform<bool>{true, false}.Here()));
  EXPECT_EQ(FileExists(file), kOnWindows);
  SetReadOnly(file, false);  // lets the directory go
}

struct ModeCase {
  std::uint32_t mode;
  std::uint32_t attributes;
};

// Unix permissions from an archive made on Unix: only the owner's write bit
// means something where files have attributes instead.
TEST(Files, PermissionsDecideTheReadOnlyAttribute) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  // 0444 and 0555 lack the owner's write bit 0200 and give faReadOnly; 0750 and 0644 have it and
  // give plain faArchive.
  const ModeCase cases[] = {{0444, faArchive | faReadOnly}, {0750, faArchive}, {0555, faArchive | faReadOnly}, {0644, faArchive}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(SetPermissions(file, c.mode));
    EXPECT_EQ(GetFileAttributes(file), c.attributes);
  }
  EXPECT_FALSE(SetPermissions(dir / "missing", 0644));
}

TEST(Files, PermissionsAndReadOnlyAreModeBits) {
  SKIP_ON_WINDOWS("files have attributes there, not Unix permission bits");
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  struct stat info {};
  ASSERT_TRUE(SetPermissions(file, 0750));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  ASSERT_TRUE(SetReadOnly(file, true));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0550u) << "every write bit cleared";
  ASSERT_TRUE(SetReadOnly(file, false));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only 0200 is added back: 0750 had no group or other write bit to restore, so 0550 returns to
  // exactly 0750.
  EXPECT_EQ(info.st_mode & 07777, 0750u) << "the owner's write bit restored";
}

TEST(Files, LastWriteTimeRoundTrips) {
  TempDir dir;
  const std::string file = dir.Write("a.txt", "x");
  // The range of archive dates: 1980 to 2107, and beyond 32-bit seconds.
  for (const std::time_t when : {std::time_t{315532800}, std::time_t{946684800}, std::time_t{4354819198}}) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(SetLastWriteTime(file, when));
    EXPECT_EQ(GetLastWriteTime(file), when);
  }
  // A directory takes a write time too.
  ASSERT_TRUE(SetLastWriteTime(dir.Path(), 946684800));
  EXPECT_EQ(GetLastWriteTime(dir.Path()), std::time_t{946684800});
  EXPECT_EQ(GetLastWriteTime(dir / "missing"), std::nullopt);
  EXPECT_FALSE(SetLastWriteTime(dir / "missing", 946684800));
}

struct ForceCase {
  const char* path;  // below the test's directory
  PerPlatform<const char*> parent;  // made on the way, with the path's own delimiters
};

TEST(Files, ForceDirectoriesCreatesEveryMissingParent) {
  TempDir dir;
  const ForceCase cases[] = {
      {"a/b/c", {"a/b", "a/b"}},
      {"d//e/", {"d", "d"}},
      {"f\\g\\h", {"f\\g\\h", "f\\g"}},  // one name on POSIX
      {"i\\j/k", {"i\\j", "i\\j"}},
  };
  // Each path is forced twice, and the second call must succeed on what already exists. The parent
  // column checks that a middle level was made; for the backslash path on POSIX the whole path is
  // one name, so its parent column is the path itself.
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(ForceDirectories(dir / c.path));
    EXPECT_TRUE(DirectoryExists(dir / c.path));
    EXPECT_TRUE(DirectoryExists(dir / c.parent.Here()));
    EXPECT_TRUE(ForceDirectories(dir / c.path));  // already there
  }
  dir.Write("file", "x");
  // A regular file in the way fails both as a parent and as the target itself, and an empty path
  // fails too.
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
  EXPECT_FALSE(ForceDirectories(dir / "file"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST(Files, ForceDirectoriesFromTheDriveWithBackslashes) {
  SKIP_ON_POSIX("a backslash is an ordinary character of a name");
  TempDir dir;
  std::string backslashed = dir / "x/y";
  // Every forward slash becomes a backslash, including those in the drive-rooted prefix, so the
  // whole path is given in backslash form.
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_TRUE(ForceDirectories(backslashed));
  EXPECT_TRUE(DirectoryExists(dir / "x/y"));
}

TEST(Files, DiskQueries) {
  TempDir dir;
  // The directory, the same with a trailing slash, and an empty string must all give a positive
  // free size.
  for (const std::string& where : {dir.Path(), dir.Path() + "/", std::string()}) {
    SCOPED_TRACE(where);
    const auto free = DiskFreeBytes(where);
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    // The test's temporary directory is expected not to be on a removable drive.
    EXPECT_FALSE(IsRemovableDrive(where));
  }
  EXPECT_EQ(DiskFreeBytes(dir / "missing"), std::nullopt);
  EXPECT_FALSE(IsRemovableDrive(dir / "missing"));
}

// Every call with a name outside ASCII: the program's strings are UTF-8,
// which Windows must not take for its ANSI code page.
TEST(Files, NamesOutsideAscii) {
  TempDir dir;
  const std::string folder = dir / "Vers\xC3\xA3o/\xE4\xBD\xA0\xE5\xA5\xBD";  // Versão/你好
  ASSERT_TRUE(ForceDirectories(folder));
  EXPECT_TRUE(DirectoryExists(folder));
  const std::string file = folder + "/a\xC3\xA7\xC3\xA3o.txt";  // ação.txt
  // The file is made through std::filesystem and Utf8Path, not through the helpers under test, so
  // only the calls after it are being checked.
  std::ofstream(Utf8Path(file), std::ios::binary) << "x";
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(GetFileAttributes(file), faArchive);
  EXPECT_TRUE(SetLastWriteTime(file, 946684800));
  EXPECT_EQ(GetLastWriteTime(file), std::time_t{946684800});
  EXPECT_TRUE(DiskFreeBytes(folder).has_value());

  const std::string renamed = folder + "/a\xC3\xA7\xC3\xB5" "es.txt";  // ações.txt
  EXPECT_TRUE(RenameFile(file, renamed));
  // The listing compares raw bytes, so the new name must be stored on disk in the same UTF-8 bytes
  // it was given in.
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"a\xC3\xA7\xC3\xB5" "es.txt"});
  {
    const WorkingDirectory inFolder(folder);
    // CurrentDirectory must come back in UTF-8 too; only its last part, the folder just entered,
    // is compared.
    EXPECT_EQ(ExtractFileName(CurrentDirectory()), "\xE4\xBD\xA0\xE5\xA5\xBD");
  }
  EXPECT_TRUE(DeleteFile(renamed));
  EXPECT_FALSE(FileExists(renamed));
}

struct PathCase {
  const char* path;
  PerPlatform<const char*> directory;
  PerPlatform<const char*> name;
  PerPlatform<const char*> withDelimiter;
};

TEST(Files, PathPartsSplitAtTheLastDelimiter) {
  // Windows takes both slashes, and a drive's colon ends the part before it.
  const PathCase cases[] = {
      {"/opt/app/Bremtalor.exe", {"/opt/app/", "/opt/app/"}, {"Bremtalor.exe", "Bremtalor.exe"},
       {"/opt/app/Bremtalor.exe/", "/opt/app/Bremtalor.exe\\"}},
      {"./Zelmarin.ini", {"./", "./"}, {"Zelmarin.ini", "Zelmarin.ini"}, {"./Zelmarin.ini/", "./Zelmarin.ini\\"}},
      {"Bremtalor.zip", {"", ""}, {"Bremtalor.zip", "Bremtalor.zip"}, {"Bremtalor.zip/", "Bremtalor.zip\\"}},
      {"/opt/app/", {"/opt/app/", "/opt/app/"}, {"", ""}, {"/opt/app/", "/opt/app/"}},
      {"/", {"/", "/"}, {"", ""}, {"/", "/"}},
      {"", {"", ""}, {"", ""}, {"", ""}},
      {"C:\\Vespro\\Bremtalor.exe", {"", "C:\\Vespro\\"}, {"C:\\Vespro\\Bremtalor.exe", "Bremtalor.exe"},
       {"C:\\Vespro\\Bremtalor.exe/", "C:\\Vespro\\Bremtalor.exe\\"}},
      {".\\Zelmarin.ini", {"", ".\\"}, {".\\Zelmarin.ini", "Zelmarin.ini"}, {".\\Zelmarin.ini/", ".\\Zelmarin.ini\\"}},
      {"C:\\Vespro\\", {"", "C:\\Vespro\\"}, {"C:\\Vespro\\", ""}, {"C:\\Vespro\\/", "C:\\Vespro\\"}},
      {"C:Bremtalor.exe", {"", "C:"}, {"C:Bremtalor.exe", "Bremtalor.exe"}, {"C:Bremtalor.exe/", "C:Bremtalor.exe\\"}},
      {"C:", {"", "C:"}, {"C:", ""}, {"C:/", "C:"}},
      {"dir/sub\\Bremtalor.exe", {"dir/", "dir/sub\\"}, {"sub\\Bremtalor.exe", "Bremtalor.exe"},
       {"dir/sub\\Bremtalor.exe/", "dir/sub\\Bremtalor.exe\\"}},
      {"\\\\server\\share\\a.txt", {"", "\\\\server\\share\\"}, {"\\\\server\\share\\a.txt", "a.txt"},
       {"\\\\server\\share\\a.txt/", "\\\\server\\share\\a.txt\\"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    // POSIX first. On POSIX only '/' splits, so a path with only backslashes is a single name with
    // an empty directory part, and '/' is the delimiter added. On Windows both slashes and a
    // drive's colon split, and '\\' is added. A path that already ends in a delimiter gets none
    // added, and an empty path stays empty.
    EXPECT_EQ(ExtractFilePath(c.path), c.directory.Here());
    EXPECT_EQ(ExtractFileName(c.path), c.name.Here());
    EXPECT_EQ(IncludeTrailingPathDelimiter(c.path), c.withDelimiter.Here());
  }
}

TEST(Files, CurrentDirectoryIsAbsolute) {
  const std::string cwd = CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  // Checked with std::filesystem's own notion of absolute, not with the helpers under test.
  EXPECT_TRUE(Utf8Path(cwd).is_absolute()) << cwd;
  EXPECT_TRUE(DirectoryExists(cwd));
}

}  // namespace
}  // namespace plat
