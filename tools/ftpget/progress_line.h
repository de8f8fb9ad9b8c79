// A one-line transfer progress display on standard error, redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>

namespace ftpget {

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}
  // Redraws at most a few times a second, and always when `force`.
  void Show(std::int64_t received, std::int64_t total, bool force = false);
  // Ends the line, so that other output starts on a fresh one.
  void Finish();

 private:
  bool enabled_;
  bool open_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace ftpget
