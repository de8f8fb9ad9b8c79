#include "zip/crc32.h"

#include <zlib.h>
#ifdef ZIP_WITH_ISAL
#include <isa-l/crc.h>
#endif

#include <algorithm>
#include <limits>

namespace zip {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);

// The fastest CRC-32 of this polynomial at hand, both complementing on entry
// and exit: ISA-L's where it is built in (carry-less multiplication, about
// five times zlib's speed on x86-64: 10 against 2 GB/s), else zlib's.
std::uint32_t ComplementedCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
#ifdef ZIP_WITH_ISAL
  return crc32_gzip_refl(crc, data, length);
#else
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
#endif
}

}  // namespace

const std::array<std::uint32_t, 256>& Crc32Table() { return kTable; }

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return crc;
  // Undo the complements on entry and exit to keep the raw register that
  // callers carry between chunks.
  std::uint32_t running = ~crc;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();
  while (length > 0) {
    const std::size_t step = std::min(length, kMaxStep);
    running = ComplementedCrc(running, bytes, step);
    bytes += step;
    length -= step;
  }
  return ~running;
}

std::uint32_t Crc32Of(const void* data, std::size_t length) {
  return Crc32Update(kCrc32Initial, data, length) ^ kCrc32FinalXor;
}

}  // namespace zip
