#include "progress_line.h"

#include <cstdio>

namespace ftpget {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

}  // namespace

void ProgressLine::Show(std::int64_t received, std::int64_t total, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && open_ && now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  open_ = true;
  if (total > 0)
    std::fprintf(stderr, "\r%lld of %lld bytes (%d%%)   ", static_cast<long long>(received),
                 static_cast<long long>(total), static_cast<int>(received * 100 / (received > total ? received : total)));
  else
    std::fprintf(stderr, "\r%lld bytes   ", static_cast<long long>(received));
  std::fflush(stderr);
}

void ProgressLine::Finish() {
  if (!open_) return;
  std::fputc('\n', stderr);
  open_ = false;
}

}  // namespace ftpget
