#include "platform/durable_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  do {
    rc = ::fsync(handle);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool SyncOpened(FileOperation operation, const std::string& path, int flags) {
  PLAT_FILE_OPERATION_STARTING(operation, path, "");
  const Descriptor handle(::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC));
  const bool synced = handle.valid() && SyncDescriptor(handle.get());
  PLAT_FILE_OPERATION_DONE(operation, path, "", synced);
  return synced;
}

bool WriteAll(int handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Parent(const std::string& path) {
  const std::string directory = ExtractFilePath(path);
  return directory.empty() ? "." : directory;
}

}  // namespace

bool SyncFile(const std::string& path) { return SyncOpened(FileOperation::SyncFile, path, O_RDONLY | O_NOFOLLOW); }

bool SyncDirectory(const std::string& path) {
  return SyncOpened(FileOperation::SyncDirectory, path, O_RDONLY | O_DIRECTORY);
}

bool AppendDurably(const std::string& path, const std::string& bytes) {
  const bool existed = KindOfEntry(path) != EntryKind::Missing;
  if (!existed) PLAT_FILE_OPERATION_STARTING(FileOperation::CreateFile, path, "");
  const Descriptor handle(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!existed) PLAT_FILE_OPERATION_DONE(FileOperation::CreateFile, path, "", handle.valid());
  if (!handle.valid()) return false;
  PLAT_FILE_OPERATION_STARTING(FileOperation::WriteFile, path, "");
  const bool written = WriteAll(handle.get(), bytes);
  PLAT_FILE_OPERATION_DONE(FileOperation::WriteFile, path, "", written);
  PLAT_FILE_OPERATION_STARTING(FileOperation::SyncFile, path, "");
  const bool synced = written && SyncDescriptor(handle.get());
  PLAT_FILE_OPERATION_DONE(FileOperation::SyncFile, path, "", synced);
  // A new file's name must reach the disk too, or the record is lost with it.
  return synced && (existed || SyncDirectory(Parent(path)));
}

MoveResult MoveDurably(const std::string& from, const std::string& to) {
  // Never onto an existing name: RenameFile refuses that.
  return RenameFile(from, to) ? MoveResult::Moved : MoveResult::Failed;
}

bool DeleteEmptyDirectory(const std::string& path) {
  if (path.empty()) return false;
  PLAT_FILE_OPERATION_STARTING(FileOperation::DeleteDirectory, path, "");
  const bool deleted = ::rmdir(path.c_str()) == 0;
  PLAT_FILE_OPERATION_DONE(FileOperation::DeleteDirectory, path, "", deleted);
  return deleted;
}

bool DeleteTree(const std::string& path) {
  switch (KindOfEntry(path)) {
    case EntryKind::Missing:
      return true;
    case EntryKind::Directory:
      break;
    default:
      return DeleteFile(path);
  }
  bool all = true;
  for (const DirectoryEntry& entry : ListDirectory(path))
    all = DeleteTree(IncludeTrailingPathDelimiter(path) + entry.name) && all;
  return DeleteEmptyDirectory(path) && all;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.empty() ? "." : path.c_str()), ::closedir);
  if (!dir) return entries;
  const std::string prefix = IncludeTrailingPathDelimiter(path.empty() ? "." : path);
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, KindOfEntry(prefix + name)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool MakeExecutable(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // Each read bit brings its execute bit: r-- becomes r-x.
  const mode_t readBits = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
  return SetPermissions(path, (info.st_mode | (readBits >> 2) | S_IXUSR) & 07777);
}

}  // namespace plat
