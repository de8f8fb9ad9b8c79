#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// Only a regular file is read: opening a FIFO would wait for a writer, and a
// device could hand out bytes for ever.
bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file; empty when it cannot be read (missing, a directory, a
// FIFO or a device, no permission): every key then takes its default.
std::string ReadProfileText(const std::string& fileName) {
  std::string text;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return text;
  if (!IsRegularFile(fd)) {
    ::close(fd);
    return text;
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      text.clear();
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::string GetProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
  return GetProfileStringFromText(ReadProfileText(fileName), section, key, defaultValue);
}

}  // namespace plat
