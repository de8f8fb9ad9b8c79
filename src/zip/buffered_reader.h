// Sequential reading of many small fields (a central directory of 100,000
// entries) in large blocks instead of one stream read per field.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace zip {

class TBufferedReader {
 public:
  TBufferedReader(plat::TStream* stream, std::int64_t position);

  // Starts over on another stream (the next volume) at `position`.
  void Restart(plat::TStream* stream, std::int64_t position);
  // Exactly `count` bytes, or plat::EReadError when the stream ends first.
  void Read(void* out, std::size_t count);
  std::int64_t Position() const { return position_; }
  std::int64_t Remaining() const { return size_ - position_; }

 private:
  void Fill();

  plat::TStream* stream_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;      // of the next byte handed out
  std::int64_t bufferStart_ = 0;   // stream position of buffer_[0]
  std::vector<std::uint8_t> buffer_;
};

}  // namespace zip
