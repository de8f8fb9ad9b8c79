// Sequential reading of a stream in large blocks: many small fields (a
// central directory of 100,000 entries), or many small entries one after
// the other, cost one stream read per block instead of one per field.
//
// The stream may bring fewer bytes than asked and more on the next read
// (a stream over byte ranges fetched from a server brings what it has
// contiguously): only a read that brings nothing at all ends the data at
// that point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace zip {

class TBufferedReader {
 public:
  // Blocks of the central directory.
  static constexpr std::size_t kDirectoryBlock = 1u << 16;
  // Blocks of entries' data: a stored entry larger than this is read into
  // the caller's buffer directly.
  static constexpr std::size_t kEntryBlock = 1u << 20;

  TBufferedReader(plat::TStream* stream, std::int64_t position, std::size_t blockSize = kDirectoryBlock);

  // Starts over on another stream (the next volume) at `position`.
  void Restart(plat::TStream* stream, std::int64_t position);
  // Goes on at `position`; the block held stays for the reads that fall in it.
  void Seek(std::int64_t position) { position_ = position; }
  // Exactly `count` bytes, or plat::EReadError when the stream ends first.
  void Read(void* out, std::size_t count);
  // Up to `count` bytes; fewer only when the stream has no more at that point.
  std::size_t ReadUpTo(void* out, std::size_t count);

  plat::TStream* Stream() const { return stream_; }
  std::int64_t Position() const { return position_; }
  std::int64_t Remaining() const { return size_ - position_; }

 private:
  // The stream's bytes from the position into `out`; how many came.
  std::size_t ReadFromStream(std::uint8_t* out, std::size_t count);
  void Fill();

  plat::TStream* stream_;
  std::size_t blockSize_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;      // of the next byte handed out
  std::int64_t bufferStart_ = 0;   // stream position of buffer_[0]
  std::vector<std::uint8_t> buffer_;
};

}  // namespace zip
