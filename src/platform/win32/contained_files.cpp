// Files are reached by path here, so what the path names must not change
// under it: every directory on the way from the base is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT), refused when it is a reparse point, a
// device or no directory, and held open without leave to delete, which keeps
// anyone from renaming or replacing it until the directory is let go. Only
// names that the system takes as written are used: a device name, a stream
// after ':' or the trailing dots and blanks that the system drops would put
// the data elsewhere than the name says.
#include "platform/contained_files.h"

#include <array>
#include <string_view>
#include <vector>

#include "handles.h"
#include "platform/file_seam.h"
#include "platform/files.h"
#include "platform/path_delimiters.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

using win32::Native;
using win32::Neutral;
using win32::Widen;

namespace {

constexpr char kComponentSeparator = '/';
// Separators, the stream delimiter, wildcards, quotes and redirections.
constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";
constexpr unsigned char kFirstPrintable = 0x20;
// Device names, alone or with any extension ("nul.txt" is the device too).
constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
// And these followed by one digit. Devices the names miss are still refused
// by the type of what opens.
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};

// Reading access makes a held directory count in the system's sharing
// checks, so that withholding FILE_SHARE_DELETE keeps it where it is.
constexpr DWORD kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kDirectorySharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool IsDeviceName(const std::string& name) {
  std::string_view stem(name);
  stem = stem.substr(0, stem.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  for (std::string_view device : kDevices)
    if (SameLetters(stem, device)) return true;
  if (stem.size() != 4 || stem[3] < '0' || stem[3] > '9') return false;
  for (std::string_view device : kNumberedDevices)
    if (SameLetters(stem.substr(0, 3), device)) return true;
  return false;
}

// The system drops trailing dots and blanks: "x." is "x", and "..." reads as "..".
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < kFirstPrintable || kForbiddenCharacters.find(c) != std::string_view::npos)
      return false;
  return !IsDeviceName(name);
}

std::optional<std::vector<std::string>> Components(const std::string& relative) {
  std::vector<std::string> parts;
  if (relative.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = relative.find(kComponentSeparator, start);
    std::string part = relative.substr(start, separator == std::string::npos ? std::string::npos : separator - start);
    if (!IsPlainName(part)) return std::nullopt;
    parts.push_back(std::move(part));
    if (separator == std::string::npos) return parts;
    start = separator + 1;
  }
}

// Wine reports a Unix symbolic link as a reparse point only when asked by
// name, not through a handle opened on it.
bool NamesReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A file or directory (as `directory` says) on a disk, and not a reparse point.
bool IsDiskEntry(HANDLE handle, bool directory) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle, &info))
    return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

// The handle when `keep` holds for it; else it is closed.
HANDLE KeptIf(HANDLE handle, bool keep) {
  if (handle == INVALID_HANDLE_VALUE || keep) return handle;
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

HANDLE OpenDirectory(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), kDirectoryAccess, kDirectorySharing, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The base is the caller's own choice: a link there is followed.
HANDLE OpenBase(const std::string& path) {
  const HANDLE base = OpenDirectory(Widen(path), 0);
  return KeptIf(base, IsDiskEntry(base, true));
}

HANDLE OpenComponent(const std::wstring& path) {
  const HANDLE directory = OpenDirectory(path, FILE_FLAG_OPEN_REPARSE_POINT);
  return KeptIf(directory, IsDiskEntry(directory, true) && !NamesReparsePoint(path));
}

// Made only where nothing at all is in its place.
HANDLE OpenOrMakeComponent(const std::string& path, bool create) {
  const std::wstring wide = Widen(path);
  const HANDLE directory = OpenComponent(wide);
  if (directory != INVALID_HANDLE_VALUE || !create || GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ||
      !AnnouncedFileOperation(FileOperation::MakeDirectory, path, "",
                              [&] { return CreateDirectoryW(wide.c_str(), nullptr) != 0; }))
    return directory;
  return OpenComponent(wide);
}

}  // namespace

std::unique_ptr<TContainedDirectory> TContainedDirectory::Open(const std::string& base, const std::string& relative,
                                                               bool create) {
  const auto parts = Components(relative);
  if (!parts) return nullptr;
  std::string path = IncludeTrailingPathDelimiter(base.empty() ? CurrentDirectory() : base);
  HANDLE handle = OpenBase(path);
  if (handle == INVALID_HANDLE_VALUE && create && ForceDirectories(base)) handle = OpenBase(path);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Owned from here on: a refusal on the way closes what was opened.
  std::unique_ptr<TContainedDirectory> directory(new TContainedDirectory({Neutral(handle)}, base, relative, {}));
  for (const std::string& part : *parts) {
    path += part;
    handle = OpenOrMakeComponent(path, create);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    directory->handles_.push_back(Neutral(handle));
    path += kPathDelimiter;
  }
  directory->path_ = std::move(path);
  return directory;
}

TContainedDirectory::~TContainedDirectory() {
  for (auto handle = handles_.rbegin(); handle != handles_.rend(); ++handle) CloseHandle(Native(*handle));
}

EntryKind TContainedDirectory::KindOf(const std::string& name) const {
  if (!IsPlainName(name)) return EntryKind::Missing;
  const DWORD attributes = GetFileAttributesW(Widen(path_ + name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

// A link to a directory goes the way a directory does; what it points to stays.
bool TContainedDirectory::Remove(const std::string& name) const {
  if (!IsPlainName(name)) return false;
  const std::wstring path = Widen(path_ + name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD directoryLink = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  return AnnouncedFileOperation(FileOperation::DeleteFile, path_ + name, "", [&] {
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & directoryLink) == directoryLink)
      return RemoveDirectoryW(path.c_str()) != 0;
    return DeleteFileW(path.c_str()) != 0;
  });
}

namespace {

// Opened as itself, never through a link, and emptied only once it has
// proved a file on a disk: a pipe or a device would stall the writes or
// swallow the data. `disposition`: OPEN_ALWAYS, or CREATE_NEW for a name
// that nothing may hold yet.
std::unique_ptr<TFileStream> CreateFileAt(const std::string& path, DWORD disposition) {
  const std::wstring wide = Widen(path);
  HANDLE file = INVALID_HANDLE_VALUE;
  AnnouncedFileOperation(FileOperation::CreateFile, path, "", [&] {
    const HANDLE opened = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    file = KeptIf(opened, IsDiskEntry(opened, false) && !NamesReparsePoint(wide) && SetEndOfFile(opened));
    return file != INVALID_HANDLE_VALUE;
  });
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<TFileStream>(path, TFileStream::OpenHandle{Neutral(file)});
}

}  // namespace

std::unique_ptr<TFileStream> TContainedDirectory::CreateFile(const std::string& name) const {
  return IsPlainName(name) ? CreateFileAt(path_ + name, OPEN_ALWAYS) : nullptr;
}

std::unique_ptr<TFileStream> TContainedDirectory::CreateNewFile(const std::string& name) const {
  return IsPlainName(name) ? CreateFileAt(path_ + name, CREATE_NEW) : nullptr;
}

bool TContainedDirectory::OnRemovableDrive() const {
  if (!removable_) removable_ = IsRemovableDrive(path_);
  return *removable_;
}

}  // namespace plat
