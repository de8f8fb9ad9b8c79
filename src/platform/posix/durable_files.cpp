/*
 * Durability helpers for POSIX: SyncFile and SyncDirectory open a path only to fsync it and then
 * close it, inside AnnouncedFileOperation. Moves go through RenameFile, empty directories are
 * removed with rmdir, listings come from readdir, and execute bits are added through
 * SetPermissions.
 */
#include "platform/durable_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/file_seam.h"

namespace plat {

namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    // A negative value, as left by a failed open, is never closed.
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }
  bool valid() const { return value_ >= 0; }

 private:
  int value_;
};

bool SyncDescriptor(int handle) {
  int rc;
  // The fsync is repeated only while a signal interrupts it; any other error makes the result
  // false.
  do {
    rc = ::fsync(handle);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool SyncOpened(FileOperation operation, const std::string& path, int flags) {
  return AnnouncedFileOperation(operation, path, "", [&] {
    // An empty path syncs the current directory; O_CLOEXEC keeps the descriptor out of child
    // processes started meanwhile.
    const Descriptor handle(::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC));
    return handle.valid() && SyncDescriptor(handle.get());
  });
}

}  // namespace

// O_NOFOLLOW makes the open fail on a symbolic link rather than sync its target.
bool SyncFile(const std::string& path) { return SyncOpened(FileOperation::SyncFile, path, O_RDONLY | O_NOFOLLOW); }

bool SyncDirectory(const std::string& path) {
  // O_DIRECTORY makes the open fail when the path is not a directory.
  return SyncOpened(FileOperation::SyncDirectory, path, O_RDONLY | O_DIRECTORY);
}

MoveResult MoveDurably(const std::string& from, const std::string& to) {
  // Never onto an existing name: RenameFile refuses that.
  return RenameFile(from, to) ? MoveResult::Moved : MoveResult::Failed;
}

bool DeleteEmptyDirectory(const std::string& path) {
  return !path.empty() &&
         AnnouncedFileOperation(FileOperation::DeleteDirectory, path, "", [&] { return ::rmdir(path.c_str()) == 0; });
}

std::vector<std::string> DirectoryNames(const std::string& path) {
  std::vector<std::string> names;
  // An empty path lists the current directory; a directory that cannot be opened yields the same
  // empty list as an empty one.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.empty() ? "." : path.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Names come in readdir's order, without "." and "..".
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

bool MakeExecutable(const std::string& path) {
  struct stat info {};
  // lstat, so a symbolic link is refused rather than its target changed.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Each read bit brings its execute bit: r-- becomes r-x.
  const mode_t readBits = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  // Example: 0644 gives readBits 0444, shifted to 0111, so 0755; owner execute is always added, so
  // 0004 becomes 0105; & 07777 drops the file type bits.
  return SetPermissions(path, (info.st_mode | (readBits >> 2) | S_IXUSR) & 07777);
}

}  // namespace plat
