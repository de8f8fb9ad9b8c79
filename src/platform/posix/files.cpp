/*
 * File and directory operations by name on POSIX, built on stat or lstat through StatOf, which
 * treats an empty path as missing. Calls that change the file system run inside
 * AnnouncedFileOperation and return its result; queries go straight to the system. Attributes map
 * onto mode bits: read-only is a missing owner write bit, hidden is a leading dot, and every
 * non-directory is archive.
 */
#include "platform/files.h"
#include "platform/file_seam.h"
#include "platform/path_delimiters.h"
#include "modes.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <vector>

namespace plat {

namespace {

enum class Links { Follow, Keep };

// Links::Keep uses lstat, which describes a symbolic link itself; any failure gives nullopt.
std::optional<struct stat> StatOf(const std::string& path, Links links = Links::Follow) {
  struct stat info {};
  if (path.empty()) return std::nullopt;
  const int result = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return std::nullopt;
  return info;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True for ".profile", false for "." and "..".
bool IsDotName(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

// The names in `directory` equal to `name` when letter case is ignored.
std::vector<std::string> NamesMatchingIgnoringCase(const std::string& directory, const std::string& name) {
  std::vector<std::string> matches;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!dir) return matches;
  while (const dirent* entry = ::readdir(dir.get()))
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) matches.emplace_back(entry->d_name);
  return matches;
}

bool ReadFlag(const std::string& sysfsFile) {
  std::ifstream in(sysfsFile);
  int value = 0;
  // Reads the first integer; a missing file or non-number gives false.
  return (in >> value) && value != 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  const auto info = StatOf(path);
  // Devices, sockets and the like count as files; links are followed, so a dangling link gives
  // false.
  return info && !S_ISDIR(info->st_mode);
}

bool DirectoryExists(const std::string& path) {
  const auto info = StatOf(path);
  return info && S_ISDIR(info->st_mode);
}

bool DeleteFile(const std::string& path) {
  return !path.empty() &&
         AnnouncedFileOperation(FileOperation::DeleteFile, path, "", [&] { return ::unlink(path.c_str()) == 0; });
}

bool MakeDirectory(const std::string& path) {
  if (DirectoryExists(path)) return true;
  return AnnouncedFileOperation(FileOperation::MakeDirectory, path, "",
                                [&] { return ::mkdir(path.c_str(), 0777) == 0; }) ||
         (errno == EEXIST && DirectoryExists(path));
}

EntryKind KindOfEntry(const std::string& path) {
  // lstat, so a symbolic link reports Link, not its target's kind.
  const auto info = StatOf(path, Links::Keep);
  if (!info) return EntryKind::Missing;
  if (S_ISREG(info->st_mode)) return EntryKind::File;
  if (S_ISDIR(info->st_mode)) return EntryKind::Directory;
  if (S_ISLNK(info->st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

bool RenameFile(const std::string& from, const std::string& to) {
  const auto source = StatOf(from, Links::Keep);
  if (!source || to.empty()) return false;
  // Any other existing target makes the rename fail with false.
  if (const auto target = StatOf(to, Links::Keep)) return SameFile(*source, *target);  // onto itself: nothing to do
  return AnnouncedFileOperation(FileOperation::Rename, from, to, [&] {
    // Refuses to replace a target that appeared since the check above.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // File systems without the no-replace flag: the check above is what we have.
    return (errno == EINVAL || errno == ENOSYS) && ::rename(from.c_str(), to.c_str()) == 0;
  });
}

std::string ResolveNameCaseInsensitive(const std::string& path) {
  // Existing entries, links included, come back unchanged. Example: "dir/Readme.TXT" is missing
  // and only "README.txt" matches, giving "dir/README.txt".
  if (path.empty() || StatOf(path, Links::Keep)) return path;
  const std::string directory = ExtractFilePath(path);
  const std::vector<std::string> matches = NamesMatchingIgnoringCase(directory, ExtractFileName(path));
  // Two names that differ only in case cannot be told apart: keep the exact one.
  return matches.size() == 1 ? directory + matches.front() : path;
}

std::optional<std::uint32_t> GetFileAttributes(const std::string& path) {
  const auto info = StatOf(path);
  if (!info) return std::nullopt;
  std::uint32_t attributes = S_ISDIR(info->st_mode) ? faDirectory : faArchive;
  // Only the owner's write bit counts: a file writable by its group alone is read-only.
  if (!(info->st_mode & S_IWUSR)) attributes |= faReadOnly;
  if (IsDotName(ExtractFileName(path))) attributes |= faHidden;
  return attributes;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const auto info = StatOf(path);
  if (!info) return false;
  return SetPermissions(path, WithReadOnly(info->st_mode, readOnly));
}

bool SetDosAttributes(const std::string& path, std::uint32_t attributes) {
  // Without the read-only bit nothing changes; the result then says whether a non-directory exists
  // at the path.
  return (attributes & faReadOnly) ? SetReadOnly(path, true) : FileExists(path);
}

bool SetPermissions(const std::string& path, std::uint32_t mode) {
  // Keeps permission, setuid, setgid and sticky bits; file type bits are dropped.
  return !path.empty() && AnnouncedFileOperation(FileOperation::SetMetadata, path, "", [&] {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
  });
}

std::optional<std::uint32_t> GetPermissions(const std::string& path) {
  const auto info = StatOf(path);
  if (!info) return std::nullopt;
  return static_cast<std::uint32_t>(info->st_mode & 07777);
}

std::optional<std::time_t> GetLastWriteTime(const std::string& path) {
  const auto info = StatOf(path);
  if (!info) return std::nullopt;
  return info->st_mtime;
}

bool SetLastWriteTime(const std::string& path, std::time_t when) {
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};  // access time left as it is
  return !path.empty() && AnnouncedFileOperation(FileOperation::SetMetadata, path, "", [&] {
    // Flags 0 follows a symbolic link; the new time has whole seconds.
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  });
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  // The search starts at 1 so an absolute path gives no empty prefix: "/a/b/c" makes "/a", "/a/b",
  // then "/a/b/c".
  for (std::size_t slash = path.find(kPathDelimiter, 1); slash != std::string::npos;
       slash = path.find(kPathDelimiter, slash + 1)) {
    if (!MakeDirectory(path.substr(0, slash))) return false;
  }
  return MakeDirectory(path);
}

std::optional<std::uint64_t> DiskFreeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.empty() ? "." : path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts blocks usable without privilege, in units of f_frsize.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool IsRemovableDrive(const std::string& path) {
  const auto info = StatOf(path.empty() ? "." : path);
  if (!info) return false;
  // The block device holding the file; a partition inherits the flag of its disk.
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(info->st_dev)) + ":" + std::to_string(minor(info->st_dev));
  // Example: device 8:1 reads /sys/dev/block/8:1/removable, then its parent's flag; unreadable
  // files count as not removable.
  return ReadFlag(device + "/removable") || ReadFlag(device + "/../removable");
}


std::string CurrentDirectory() {
  // On ERANGE the buffer doubles, 256, 512 and so on; any other error gives an empty string.
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace plat
