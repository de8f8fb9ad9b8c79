// The update log, for whoever supports the users: AtualizarVersaoBremtalor.log
// in the updater's own directory, appended one line per step, in UTF-8,
// each line with the local date and time. Past 1 MiB the log becomes
// AtualizarVersaoBremtalor.log.1 (replacing an older one) and a new one
// starts. A log that cannot be written never stops an update.
#pragma once

#include <cstdint>
#include <string>

namespace app {

constexpr std::int64_t kLogRotationSize = 1024 * 1024;

class TUpdateLog {
 public:
  // `directory` with its trailing delimiter.
  explicit TUpdateLog(std::string directory);

  void Write(const std::string& line);

  const std::string& Path() const { return path_; }

 private:
  void RotateWhenFull();

  std::string path_;
  std::string oldPath_;
};

}  // namespace app
