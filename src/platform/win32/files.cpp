/*
 * Answers path-based questions about files and directories and changes them, through the
 * wide-character Win32 calls on each path converted by win32::Widen. Missing entries show up as
 * INVALID_FILE_ATTRIBUTES from GetFileAttributesW, held here as kNoAttributes. Each change runs
 * its system call inside a lambda passed to AnnouncedFileOperation and returns that call's boolean
 * result. RenameFile and MakeDirectory read GetLastError after a failed call to accept some
 * failures as success. ForceDirectories uses RootLength to skip the drive or share part, then
 * makes each prefix in turn through MakeDirectory.
 */
#include "platform/files.h"
#include "platform/file_seam.h"
#include "platform/path_delimiters.h"
#include "attributes.h"

#include <string_view>
#include <vector>

#include "file_time.h"
#include "full_path.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

namespace {

// Win32 takes either slash between path parts, so both count.
constexpr std::string_view kDirectoryDelimiters = "\\/";

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

bool IsDirectoryDelimiter(char c) { return kDirectoryDelimiters.find(c) != std::string_view::npos; }

DWORD AttributesOf(const std::string& path) {
  // An empty path counts as missing without asking the system.
  if (path.empty()) return kNoAttributes;
  return GetFileAttributesW(win32::Widen(path).c_str());
}

bool SetAttributes(const std::string& path, DWORD attributes) {
  return AnnouncedFileOperation(FileOperation::SetMetadata, path, "", [&] {
    return SetFileAttributesW(win32::Widen(path).c_str(), attributes) != 0;
  });
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test any bit would seem present
// on a missing path.
bool HasAttribute(DWORD attributes, DWORD bit) { return attributes != kNoAttributes && (attributes & bit) != 0; }

// The identity of a file: volume and index, as two names of one file share.
std::optional<std::pair<DWORD, std::uint64_t>> FileIdentity(const std::string& path) {
  // Access 0 only opens the file to read its information. Full sharing lets it open a file that
  // others hold open, and backup semantics lets a directory open too.
  const HANDLE file = CreateFileW(win32::Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  // Example: nFileIndexHigh 1 and nFileIndexLow 2 give the index 0x100000002.
  return std::make_pair(info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto first = FileIdentity(a);
  // A missing first path gives false even when b is missing too, since two empty optionals would
  // compare equal.
  return first && first == FileIdentity(b);
}

// The part of a path that names a drive or share root and is never created:
// "C:\", "C:", "\" or "\\server\share\".
std::size_t RootLength(const std::string& path) {
  // Example: "C:\dir" gives 3, and "C:dir" gives 2.
  if (path.size() >= 2 && path[1] == ':') return (path.size() >= 3 && IsDirectoryDelimiter(path[2])) ? 3 : 2;
  if (path.size() >= 2 && IsDirectoryDelimiter(path[0]) && IsDirectoryDelimiter(path[1])) {
    const std::size_t server = path.find_first_of(kDirectoryDelimiters, 2);
    const std::size_t share = server == std::string::npos ? server : path.find_first_of(kDirectoryDelimiters, server + 1);
    // Example: in "\\server\share\dir" the server delimiter is at 8 and the share delimiter at 14,
    // so 15 is returned. "\\server\share" with no delimiter after the share counts as all root.
    return share == std::string::npos ? path.size() : share + 1;
  }
  return (!path.empty() && IsDirectoryDelimiter(path[0])) ? 1 : 0;
}

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != kNoAttributes && !HasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) { return HasAttribute(AttributesOf(path), FILE_ATTRIBUTE_DIRECTORY); }

bool DeleteFile(const std::string& path) {
  return !path.empty() && AnnouncedFileOperation(FileOperation::DeleteFile, path, "", [&] {
    return DeleteFileW(win32::Widen(path).c_str()) != 0;
  });
}

bool MakeDirectory(const std::string& path) {
  if (DirectoryExists(path)) return true;
  // After a failed create, the last error is read. ERROR_ALREADY_EXISTS with a directory now in
  // place still counts as made. A file of that name fails, since DirectoryExists is false for it.
  return AnnouncedFileOperation(FileOperation::MakeDirectory, path, "",
                                [&] { return CreateDirectoryW(win32::Widen(path).c_str(), nullptr) != 0; }) ||
         (GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(path));
}

// A reparse point (a link, a junction) is reported as a link: it is never followed.
EntryKind KindOfEntry(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return EntryKind::Missing;
  // This test comes before the directory test, so a junction, which also carries the directory
  // bit, is reported as a link.
  if (HasAttribute(attributes, FILE_ATTRIBUTE_REPARSE_POINT)) return EntryKind::Link;
  if (HasAttribute(attributes, FILE_ATTRIBUTE_DIRECTORY)) return EntryKind::Directory;
  if (HasAttribute(attributes, FILE_ATTRIBUTE_DEVICE)) return EntryKind::Other;
  return EntryKind::File;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced;
  // a target that is the source under another letter case only changes the
  // name's case.
  if (AnnouncedFileOperation(FileOperation::Rename, from, to, [&] {
        return MoveFileExW(win32::Widen(from).c_str(), win32::Widen(to).c_str(), 0) != 0;
      }))
    return true;
  // A refusal because the target exists still succeeds when both names lead to one file, with the
  // same volume and index.
  return GetLastError() == ERROR_ALREADY_EXISTS && SameFile(from, to);
}

// The file system already ignores letter case.
std::string ResolveNameCaseInsensitive(const std::string& path) { return path; }

std::optional<std::uint32_t> GetFileAttributes(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return std::nullopt;
  // Only the bits in faAnyFile are passed on.
  return attributes & faAnyFile;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return false;
  const DWORD wanted = win32::WithReadOnly(attributes, readOnly);
  // No system call is made when the read-only bit is already as asked.
  return wanted == attributes || SetAttributes(path, wanted);
}

bool SetDosAttributes(const std::string& path, std::uint32_t attributes) {
  return !path.empty() && SetAttributes(path, win32::SettableAttributes(attributes));
}

bool SetPermissions(const std::string& path, std::uint32_t mode) {
  // Only kOwnerWriteBit counts: when it is clear the file becomes read-only, and when it is set
  // the file becomes writable.
  return SetReadOnly(path, !(mode & win32::kOwnerWriteBit));
}

std::optional<std::uint32_t> GetPermissions(const std::string& path) {
  constexpr std::uint32_t kReadOnlyMode = 0444;
  constexpr std::uint32_t kWritableMode = 0666;
  const DWORD attributes = AttributesOf(path);
  if (attributes == kNoAttributes) return std::nullopt;
  // Only the read-only attribute decides the mode, so execute bits are never reported.
  return (attributes & FILE_ATTRIBUTE_READONLY) ? kReadOnlyMode : kWritableMode;
}

std::optional<std::time_t> GetLastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  // Ticks below one second are dropped when converting to seconds since 1970.
  return win32::FromFileTime(data.ftLastWriteTime);
}

bool SetLastWriteTime(const std::string& path, std::time_t when) {
  const std::optional<FILETIME> time = win32::ToFileTime(when);
  if (path.empty() || !time) return false;
  // Other openers may go on reading and writing; directories open only with
  // backup semantics.
  const HANDLE file =
      CreateFileW(win32::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Creation and access times are left as they are.
  const bool set = AnnouncedFileOperation(FileOperation::SetMetadata, path, "",
                                          [&] { return SetFileTime(file, nullptr, nullptr, &*time) != 0; });
  CloseHandle(file);
  return set;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Example: for "C:\a\b" the search starts at 3 and finds 4, so "C:\a" is made first, then the
  // whole path after the loop.
  for (std::size_t delimiter = path.find_first_of(kDirectoryDelimiters, RootLength(path));
       delimiter != std::string::npos; delimiter = path.find_first_of(kDirectoryDelimiters, delimiter + 1)) {
    // A delimiter right after another is skipped, so "a\\b" does not ask for "a\" after "a".
    if (delimiter > 0 && !IsDirectoryDelimiter(path[delimiter - 1]) && !MakeDirectory(path.substr(0, delimiter)))
      return false;
  }
  return MakeDirectory(path);
}

std::optional<std::uint64_t> DiskFreeBytes(const std::string& path) {
  ULARGE_INTEGER available{};
  const std::wstring directory = win32::Widen(path);
  // An empty path passes null, which the system takes as the current directory's disk.
  if (!GetDiskFreeSpaceExW(path.empty() ? nullptr : directory.c_str(), &available, nullptr, nullptr))
    return std::nullopt;
  return available.QuadPart;
}

bool IsRemovableDrive(const std::string& path) {
  const std::wstring root = win32::VolumeRoot(path);
  return !root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}


std::string CurrentDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    // When the buffer is too small, the result is the size needed with the terminator. When it
    // fits, the result leaves the terminator out, so a result below the size means success. The
    // loop retries if the directory grew between calls.
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::string();
    if (length < buffer.size()) return win32::Narrow(buffer.data(), static_cast<int>(length));
    buffer.resize(length);
  }
}

}  // namespace plat
