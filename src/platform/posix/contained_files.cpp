#include "platform/contained_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/files.h"

namespace plat {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// An open directory, closed when it goes.
class Directory {
 public:
  explicit Directory(int handle = -1) : handle_(handle) {}
  Directory(Directory&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  Directory& operator=(Directory&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Directory() {
    if (handle_ >= 0) ::close(handle_);
  }
  int Handle() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }

 private:
  int handle_;
};

std::optional<std::vector<std::string>> Components(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(std::move(part));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// The base is the caller's own choice: a link there is followed.
Directory OpenBase(const std::string& base) {
  return Directory(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Directory OpenChild(const Directory& parent, const std::string& name, bool create) {
  Directory child(::openat(parent.Handle(), name.c_str(), kDirectoryFlags));
  if (!child.IsOpen() && create && errno == ENOENT && ::mkdirat(parent.Handle(), name.c_str(), 0777) == 0)
    child = Directory(::openat(parent.Handle(), name.c_str(), kDirectoryFlags));
  return child;
}

// Opens the directory holding the last of `parts`, creating what is missing
// on the way when asked to.
Directory OpenParent(const std::string& base, const std::vector<std::string>& parts, bool create) {
  Directory directory = OpenBase(base);
  for (std::size_t i = 0; directory.IsOpen() && i + 1 < parts.size(); ++i)
    directory = OpenChild(directory, parts[i], create);
  return directory;
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

bool LockExclusively(int handle) {
  int rc;
  do {
    rc = ::flock(handle, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

EntryKind EntryKindBeneath(const std::string& base, const std::string& relative) {
  const auto parts = Components(relative);
  if (!parts) return EntryKind::Missing;
  const Directory parent = OpenParent(base, *parts, false);
  // A link in the place of a directory stops the walk with ELOOP or ENOTDIR.
  if (!parent.IsOpen()) return errno == ELOOP || errno == ENOTDIR ? EntryKind::Link : EntryKind::Missing;
  struct stat info {};
  if (::fstatat(parent.Handle(), parts->back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Missing;
  return KindOf(info.st_mode);
}

bool ForceDirectoriesBeneath(const std::string& base, const std::string& relative) {
  if (!OpenBase(base).IsOpen() && !ForceDirectories(base)) return false;
  if (relative.empty()) return OpenBase(base).IsOpen();
  const auto parts = Components(relative);
  if (!parts) return false;
  const Directory parent = OpenParent(base, *parts, true);
  return parent.IsOpen() && OpenChild(parent, parts->back(), true).IsOpen();
}

std::unique_ptr<TFileStream> CreateFileBeneath(const std::string& base, const std::string& relative) {
  const auto parts = Components(relative);
  if (!parts) return nullptr;
  const Directory parent = OpenParent(base, *parts, false);
  if (!parent.IsOpen()) return nullptr;
  const int handle = ::openat(parent.Handle(), parts->back().c_str(),
                              O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (handle < 0) return nullptr;
  if (!LockExclusively(handle)) {
    ::close(handle);
    return nullptr;
  }
  const std::string path = (base.empty() || base.back() == '/' ? base : base + '/') + relative;
  return std::make_unique<TFileStream>(path, TFileStream::OpenHandle{handle});
}

}  // namespace plat
