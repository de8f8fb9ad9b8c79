// How an entry's data is coded, as the decoder needs it, and how decoding ended.
#pragma once

#include <cstdint>

#include "zip/inflater.h"

namespace zip {

struct ItemCoding {
  std::uint16_t method = 0;
  std::uint16_t versionNeeded = 0;
  bool encrypted = false;
  std::uint64_t compressedSize = 0;  // stored bytes, encryption header included
  std::uint64_t uncompressedSize = 0;
  // The directory's own 32-bit fields (0xFFFFFFFF when the sizes are 64-bit).
  std::uint32_t compressedSize32 = 0;
  std::uint32_t uncompressedSize32 = 0;
  std::uint32_t crc = 0;
  std::uint8_t checkByte = 0;  // what the encryption header must end with
  // The inflater that decodes it: the build's own unless a caller picks one.
  InflateEngine engine = DefaultInflateEngine();
};

enum class DecodeOutcome {
  kDecoded,      // every check passed
  kCheckFailed,  // unreadable, undecodable, wrong length or wrong CRC
  kSkipped,      // the password prompt was answered with "skip"
  kCancelled,    // a progress handler cancelled the run
  kDeflate64,    // a method this engine refuses outright
};

}  // namespace zip
