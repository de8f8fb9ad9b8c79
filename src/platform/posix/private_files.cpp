/*
 * Writes bytes into a file that must not exist yet, with owner-only or wider read permissions, and
 * flushes it to disk. A short write, a failed flush or a failed close removes the file again.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

NewFileResult WriteNewFile(const std::string& path, const std::string& bytes, bool ownerOnly) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0644);
  // O_EXCL makes an existing path report Exists and leaves that file as it was.
  if (fd < 0) return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  const bool whole = written == bytes.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !whole) {
    ::unlink(path.c_str());
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

}  // namespace plat
