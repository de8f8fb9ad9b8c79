#include "zip/crc32.h"

#include <zlib.h>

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

}  // namespace

const std::array<std::uint32_t, 256>& Crc32Table() { return kTable; }

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
  if (data == nullptr) return crc;
  // zlib's crc32 complements on entry and exit; undo both to keep the raw
  // register that callers carry between chunks.
  uLong running = ~crc & 0xFFFFFFFFu;
  const auto* bytes = static_cast<const Bytef*>(data);
  constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();
  while (length > 0) {
    const std::size_t step = std::min(length, kMaxStep);
    running = crc32(running, bytes, static_cast<uInt>(step));
    bytes += step;
    length -= step;
  }
  return ~static_cast<std::uint32_t>(running);
}

std::uint32_t Crc32Of(const void* data, std::size_t length) {
  return Crc32Update(kCrc32Initial, data, length) ^ kCrc32FinalXor;
}

}  // namespace zip
