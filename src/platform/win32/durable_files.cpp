/*
 * Makes file changes meant to last through a crash, using Win32 calls. Each operation runs its
 * system call inside AnnouncedFileOperation, which is given the operation's kind and paths, and
 * the call's success is the lambda's result. The operations are flushing a file, no-replace
 * write-through moves, removing empty directories and listing names. Directory syncing and
 * MakeExecutable make no change and only check what exists.
 */
#include "platform/durable_files.h"

#include "platform/file_seam.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

namespace {

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE value) : value_(value) {}
  ~Handle() {
    if (valid()) CloseHandle(value_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return value_; }
  bool valid() const { return value_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE value_;
};

bool IsSharingViolation(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

// FlushFileBuffers needs a handle with write access. All sharing modes are granted so that handles
// others hold do not block the open. A missing file gives false.
bool SyncFile(const std::string& path) {
  return AnnouncedFileOperation(FileOperation::SyncFile, path, "", [&] {
    const Handle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && FlushFileBuffers(file.get()) != 0;
  });
}

// Names reach the disk with the moves themselves (MOVEFILE_WRITE_THROUGH);
// a directory has no buffers of its own to flush here.
bool SyncDirectory(const std::string& path) {
  // Nothing is flushed: the result only says whether the directory exists, with an empty path
  // meaning the current directory.
  return AnnouncedFileOperation(FileOperation::SyncDirectory, path, "",
                                [&] { return DirectoryExists(path.empty() ? "." : path); });
}

MoveResult MoveDurably(const std::string& from, const std::string& to) {
  DWORD error = ERROR_SUCCESS;
  // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
  const bool moved = AnnouncedFileOperation(FileOperation::Rename, from, to, [&] {
    if (MoveFileExW(win32::Widen(from).c_str(), win32::Widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // The error is read right after the failed move, before any other call can overwrite the
    // thread's last error.
    error = GetLastError();
    return false;
  });
  if (moved) return MoveResult::Moved;
  // Only a sharing or lock violation counts as InUse; every other failure, such as an existing
  // target, is Failed.
  return IsSharingViolation(error) ? MoveResult::InUse : MoveResult::Failed;
}

bool DeleteEmptyDirectory(const std::string& path) {
  // An empty path is refused before any operation is announced.
  return !path.empty() && AnnouncedFileOperation(FileOperation::DeleteDirectory, path, "", [&] {
    return RemoveDirectoryW(win32::Widen(path).c_str()) != 0;
  });
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The search pattern is the directory plus a delimiter and "*", so "dir" becomes "dir\*"; an
  // empty path searches ".".
  const HANDLE search =
      FindFirstFileW(win32::Widen(IncludeTrailingPathDelimiter(path.empty() ? "." : path) + "*").c_str(), &found);
  // A missing directory gives an empty list, just as an empty directory does.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = win32::Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// No permission is changed; the result is true only when the path names a plain file.
bool MakeExecutable(const std::string& path) { return KindOfEntry(path) == EntryKind::File; }

}  // namespace plat
