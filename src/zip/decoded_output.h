// The decoded side of an entry: checksums what passes, counts it, and stops
// at the size the directory declares so a lying header can't fill the disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/crc32.h"
#include "zip/decode_host.h"

namespace zip {

class DecodedOutput {
 public:
  DecodedOutput(DecodeHost& host, std::uint64_t declaredSize) : host_(host), declared_(declaredSize) {}

  // False when the output took fewer bytes, or the data would pass the
  // declared size (what fits is still written).
  bool Put(const std::uint8_t* data, std::size_t length);

  std::uint64_t Written() const { return written_; }
  bool LengthMatches() const { return written_ == declared_; }
  bool CrcMatches(std::uint32_t expected) const { return (crc_ ^ kCrc32FinalXor) == expected; }

 private:
  DecodeHost& host_;
  std::uint64_t declared_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = kCrc32Initial;
};

}  // namespace zip
