// File services. Paths are UTF-8 with '/' separators on POSIX; the program's
// literals such as ".\Zelmarin.ini" are given here as "./Zelmarin.ini", which
// Windows takes too: there both '\' and '/' separate directories, and a
// drive's colon ("C:") ends the part before it. Names on the desktop platform
// are case-insensitive: where the program relies on that,
// ResolveNameCaseInsensitive finds the file.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace plat {

// File attribute bits of the desktop platform (as stored in zip archives).
constexpr std::uint32_t faReadOnly = 0x01;
constexpr std::uint32_t faHidden = 0x02;
constexpr std::uint32_t faSysFile = 0x04;
constexpr std::uint32_t faVolumeID = 0x08;
constexpr std::uint32_t faDirectory = 0x10;
constexpr std::uint32_t faArchive = 0x20;
constexpr std::uint32_t faAnyFile = 0x3F;

bool FileExists(const std::string& path);       // a file, not a directory
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);
// Renames a file; fails (false) when the target exists, as on the desktop platform.
bool RenameFile(const std::string& from, const std::string& to);

// When `path` does not exist, looks in its directory for one entry whose name
// differs only in letter case and returns that path; otherwise returns `path`.
std::string ResolveNameCaseInsensitive(const std::string& path);

// Attributes in the bits above; nullopt when the file does not exist.
std::optional<std::uint32_t> GetFileAttributes(const std::string& path);
// Applies the read-only bit (clears or restores the write permissions).
bool SetReadOnly(const std::string& path, bool readOnly);
// Gives a file the read-only, hidden, system and archive bits of
// `attributes` (other bits are ignored). POSIX keeps only the read-only one:
// hidden and system have no place there, and a set read-only bit clears the
// write permissions while a clear one leaves them as they are.
bool SetDosAttributes(const std::string& path, std::uint32_t attributes);
// Applies Unix permission bits (already masked by the caller). Windows has
// no such bits: there the owner's write bit alone decides the read-only bit.
bool SetPermissions(const std::string& path, std::uint32_t mode);
// The permission bits of the file (07777); Windows gives 0444 for a
// read-only file and 0666 otherwise. Empty when the file can't be examined.
std::optional<std::uint32_t> GetPermissions(const std::string& path);

std::optional<std::time_t> GetLastWriteTime(const std::string& path);
bool SetLastWriteTime(const std::string& path, std::time_t when);

// Creates the directory and every missing parent; true when it exists after.
bool ForceDirectories(const std::string& path);

std::optional<std::uint64_t> DiskFreeBytes(const std::string& path);
bool IsRemovableDrive(const std::string& path);

// What lies at a name; a link is reported as one, not followed.
enum class EntryKind { Missing, File, Directory, Link, Other };

// What `path` is, without following a link there.
EntryKind KindOfEntry(const std::string& path);
// Makes one directory (its parent must exist); true when it is there afterwards.
bool MakeDirectory(const std::string& path);

std::string ExtractFilePath(const std::string& path);  // directory part with its trailing delimiter
std::string ExtractFileName(const std::string& path);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string CurrentDirectory();

}  // namespace plat
