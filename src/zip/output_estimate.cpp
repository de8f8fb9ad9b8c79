#include "zip/output_estimate.h"

#include <algorithm>
#include <cmath>

namespace zip {

std::uint64_t OutputEstimate(std::uint32_t uncompressedSize32, std::uint32_t compressedSize32,
                             std::uint64_t chunk) {
  // An empty compressed size never reaches here with data to decode; treat
  // it as ratio 1 rather than divide by zero. The sum is taken in 64 bits:
  // 0xFFFFFFFF / 1 + 1 would wrap to a ratio of 0 in 32.
  const std::uint64_t ratio = compressedSize32 == 0 ? 1 : std::uint64_t{uncompressedSize32} / compressedSize32 + 1;
  // deflate's worst case for stored blocks: 1.5 times the input plus a little.
  std::uint64_t product = ratio * (chunk + chunk / 2 + 267);
  product &= ~std::uint64_t{0xFF};
  const double exponent = std::nearbyint(std::log2(static_cast<double>(product)));
  return std::uint64_t{1} << static_cast<unsigned>(exponent);
}

std::size_t NextChunkSize(std::uint64_t remaining, std::uint32_t uncompressedSize32,
                          std::uint32_t compressedSize32, std::uint64_t availableMemory) {
  std::uint64_t chunk = std::min<std::uint64_t>(kChunkLimit, remaining);
  while (chunk >= kSmallestChunk &&
         OutputEstimate(uncompressedSize32, compressedSize32, chunk) >= availableMemory / 20)
    chunk /= 2;
  return static_cast<std::size_t>(chunk);
}

std::size_t OutputBufferSize(std::uint32_t uncompressedSize32, std::uint32_t compressedSize32,
                             std::uint64_t chunk) {
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(OutputEstimate(uncompressedSize32, compressedSize32, chunk), kMaxOutputBuffer));
}

}  // namespace zip
