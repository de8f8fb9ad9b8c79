#include "platform/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// The whole file; empty when it cannot be read (missing, a directory, no
// permission): every key then takes its default.
std::string ReadProfileText(const std::string& fileName) {
  std::string text;
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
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
