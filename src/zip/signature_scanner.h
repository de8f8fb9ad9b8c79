// Finds record signatures in a stream by reading it forward in large blocks.
// Successive searches that move forward reuse the block already read, so a
// scan over the whole stream costs time linear in its size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file_stream.h"

namespace zip {

class TSignatureScanner {
 public:
  explicit TSignatureScanner(plat::TStream* stream);

  // Position of the first occurrence of the 4 signature bytes at or after
  // `from`, or -1 when there is none.
  std::int64_t Find(std::uint32_t signature, std::int64_t from);

 private:
  // Makes the window start at `position`; false at the end of the stream.
  bool Load(std::int64_t position);

  plat::TStream* stream_;
  std::int64_t size_;
  std::int64_t windowStart_ = 0;
  std::vector<std::uint8_t> window_;
};

}  // namespace zip
