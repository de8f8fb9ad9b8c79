#include "platform/contained_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/file_seam.h"
#include "platform/files.h"

namespace plat {

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::optional<std::vector<std::string>> Components(const std::string& relative) {
  std::vector<std::string> parts;
  if (relative.empty()) return parts;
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

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The base is the caller's own choice: a link there is followed.
int OpenBase(const std::string& base) {
  return ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool MakeChildDirectory(int parent, const std::string& parentPath, const std::string& name) {
  return AnnouncedFileOperation(FileOperation::MakeDirectory, parentPath + name, "",
                                [&] { return ::mkdirat(parent, name.c_str(), 0777) == 0; });
}

// Opens `name` below the directory `parent`, whose path is `parentPath`
// (with its trailing delimiter), and closes `parent`.
int OpenChild(int parent, const std::string& parentPath, const std::string& name, bool create) {
  int child = ::openat(parent, name.c_str(), kDirectoryFlags);
  if (child < 0 && create && errno == ENOENT && MakeChildDirectory(parent, parentPath, name))
    child = ::openat(parent, name.c_str(), kDirectoryFlags);
  ::close(parent);
  return child;
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Link;
  return EntryKind::Other;
}

bool IsRegularFile(int handle) {
  struct stat info {};
  return ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::unique_ptr<TContainedDirectory> TContainedDirectory::Open(const std::string& base, const std::string& relative,
                                                               bool create) {
  const auto parts = Components(relative);
  if (!parts) return nullptr;
  int handle = OpenBase(base);
  if (handle < 0 && create && ForceDirectories(base)) handle = OpenBase(base);
  std::string path = IncludeTrailingPathDelimiter(base.empty() ? CurrentDirectory() : base);
  for (std::size_t i = 0; handle >= 0 && i < parts->size(); ++i) {
    handle = OpenChild(handle, path, (*parts)[i], create);
    path += (*parts)[i] + '/';
  }
  if (handle < 0) return nullptr;
  return std::unique_ptr<TContainedDirectory>(new TContainedDirectory({handle}, base, relative, std::move(path)));
}

TContainedDirectory::~TContainedDirectory() { ::close(Handle()); }

EntryKind TContainedDirectory::KindOf(const std::string& name) const {
  struct stat info {};
  if (!IsPlainName(name) || ::fstatat(Handle(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryKind::Missing;
  return KindOfMode(info.st_mode);
}

bool TContainedDirectory::Remove(const std::string& name) const {
  return IsPlainName(name) && AnnouncedFileOperation(FileOperation::DeleteFile, path_ + name, "", [&] {
    return ::unlinkat(Handle(), name.c_str(), 0) == 0;
  });
}

std::unique_ptr<TFileStream> TContainedDirectory::CreateFile(const std::string& name) const {
  if (!IsPlainName(name)) return nullptr;
  // Not blocking on the open, and only a regular file taken: a pipe or a
  // device in the file's place would stall the writes or swallow the data.
  int handle = -1;
  AnnouncedFileOperation(FileOperation::CreateFile, path_ + name, "", [&] {
    handle = ::openat(Handle(), name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    return handle >= 0;
  });
  if (handle < 0) return nullptr;
  if (!IsRegularFile(handle) || ::fcntl(handle, F_SETFL, 0) != 0) {
    ::close(handle);
    return nullptr;
  }
  return std::make_unique<TFileStream>(path_ + name, TFileStream::OpenHandle{handle});
}

// One system call: O_EXCL refuses whatever is at the name (a link, a pipe,
// a device), so no look at what was opened is needed. No advisory lock
// either: it would stop only openers that ask for one, and none of ours
// opens a file while it is being extracted.
std::unique_ptr<TFileStream> TContainedDirectory::CreateNewFile(const std::string& name) const {
  if (!IsPlainName(name)) return nullptr;
  int handle = -1;
  AnnouncedFileOperation(FileOperation::CreateFile, path_ + name, "", [&] {
    handle = ::openat(Handle(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return handle >= 0;
  });
  if (handle < 0) return nullptr;
  return std::make_unique<TFileStream>(path_ + name, TFileStream::OpenHandle{handle});
}

bool TContainedDirectory::OnRemovableDrive() const {
  if (!removable_) removable_ = IsRemovableDrive(path_);
  return *removable_;
}

}  // namespace plat
