/*
 * Serves reads from one block held in buffer_, refilled from the stream at the current position
 * whenever a read falls outside it. position_ advances as bytes are handed out, while bufferStart_
 * records where the held block came from. Seek only moves position_, so a later read that lands
 * inside the held block needs no stream access.
 */
#include "zip/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace zip {

TBufferedReader::TBufferedReader(plat::TStream* stream, std::int64_t position, std::size_t blockSize)
    : stream_(stream), blockSize_(blockSize) {
  Restart(stream, position);
}

void TBufferedReader::Restart(plat::TStream* stream, std::int64_t position) {
  stream_ = stream;
  size_ = stream->Size();
  position_ = position;
  bufferStart_ = position;
  buffer_.clear();
}

std::size_t TBufferedReader::ReadFromStream(std::uint8_t* out, std::size_t count) {
  // Clamped to what the size leaves: with size 100, position 90 and count 50, only 10 bytes are
  // asked for.
  if (position_ < 0 || position_ >= size_ || count == 0) return 0;
  const std::int64_t want = std::min(size_ - position_, static_cast<std::int64_t>(count));
  if (stream_->Seek(position_, plat::SeekOrigin::Begin) != position_) return 0;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, stream_->Read(out, want)));
}

void TBufferedReader::Fill() {
  buffer_.resize(blockSize_);
  // The buffer shrinks to what came, so a short read gives a smaller block and an empty buffer
  // marks the end.
  buffer_.resize(ReadFromStream(buffer_.data(), blockSize_));
  bufferStart_ = position_;
}

std::size_t TBufferedReader::ReadUpTo(void* out, std::size_t count) {
  auto* dest = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t offset = position_ - bufferStart_;
    // A negative offset means the position is before the held block and forces a refill.
    if (offset >= 0 && offset < static_cast<std::int64_t>(buffer_.size())) {
      const std::size_t n = std::min(count - done, buffer_.size() - static_cast<std::size_t>(offset));
      std::memcpy(dest + done, buffer_.data() + offset, n);
      done += n;
      position_ += static_cast<std::int64_t>(n);
      continue;
    }
    // Nothing held here: a read of a whole block or more skips the copy.
    std::size_t got = 0;
    // A fill here could not hold the request whole, so the bytes go straight into the caller's
    // memory.
    if (count - done >= blockSize_) {
      got = ReadFromStream(dest + done, count - done);
      done += got;
      position_ += static_cast<std::int64_t>(got);
    } else {
      Fill();
      got = buffer_.size();
    }
    // A stream that brings nothing ends the loop, and the caller gets fewer bytes than asked.
    if (got == 0) break;
  }
  return done;
}

void TBufferedReader::Read(void* out, std::size_t count) {
  if (ReadUpTo(out, count) != count) throw plat::EReadError();
}

}  // namespace zip
