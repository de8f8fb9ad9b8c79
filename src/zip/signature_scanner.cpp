/*
 * Keeps one window of up to 64 KiB; Find searches within it and, on a miss, loads the next window
 * three bytes before the old end, so a signature split across the boundary is still found. A Find
 * at a position still inside the window reads nothing new.
 */
#include "zip/signature_scanner.h"

#include <algorithm>
#include <array>

#include "zip/zip_records.h"

namespace zip {

namespace {
constexpr std::int64_t kWindowSize = 1 << 16;
constexpr std::int64_t kSignatureSize = 4;
}  // namespace

TSignatureScanner::TSignatureScanner(plat::TStream* stream) : stream_(stream), size_(stream->Size()) {}

bool TSignatureScanner::Load(std::int64_t position) {
  windowStart_ = position;
  const std::int64_t want = std::clamp<std::int64_t>(size_ - position, 0, kWindowSize);
  window_.resize(static_cast<std::size_t>(want));
  // Fewer than four bytes left, or a failed seek, clears the window and reports the end.
  if (want < kSignatureSize || stream_->Seek(position, plat::SeekOrigin::Begin) != position) {
    window_.clear();
    return false;
  }
  window_.resize(static_cast<std::size_t>(stream_->Read(window_.data(), want)));
  return static_cast<std::int64_t>(window_.size()) >= kSignatureSize;
}

std::int64_t TSignatureScanner::Find(std::uint32_t signature, std::int64_t from) {
  std::array<std::uint8_t, kSignatureSize> pattern{};
  WriteLE32(pattern.data(), signature);
  std::int64_t position = std::max<std::int64_t>(from, 0);
  for (;;) {
    const std::int64_t offset = position - windowStart_;
    const bool inWindow = offset >= 0 && offset + kSignatureSize <= static_cast<std::int64_t>(window_.size());
    if (!inWindow && !Load(position)) return -1;
    const auto begin = window_.begin() + (position - windowStart_);
    const auto hit = std::search(begin, window_.end(), pattern.begin(), pattern.end());
    if (hit != window_.end()) return windowStart_ + (hit - window_.begin());
    // The next window overlaps the last three bytes, which may start a signature.
    position = windowStart_ + static_cast<std::int64_t>(window_.size()) - (kSignatureSize - 1);
    // Stops once the window reaches the stream's end; otherwise the three-byte overlap would
    // reload the same tail forever.
    if (windowStart_ + static_cast<std::int64_t>(window_.size()) >= size_) return -1;
  }
}

}  // namespace zip
