#include "zip/output_estimate.h"

#include <gtest/gtest.h>

namespace zip {
namespace {

TEST(OutputEstimate, PowerOfTwoNearTheScaledChunk) {
  struct Case {
    std::uint32_t uncompressed, compressed;
    std::uint64_t chunk, expected;
  } cases[] = {
      {3000000, 1000000, 1048576, 8388608},  // ratio 4: 6,292,480 rounds up to 2^23
      {1000, 1000, 1048576, 4194304},        // ratio 2: 3,146,240 -> 2^21.58 -> 2^22
      {0, 1000, 1000, 2048},                 // ratio 1: 1767 -> 1536 -> 2^10.58 -> 2^11
      {100, 0, 10, 256},                     // no compressed size: ratio 1, 282 -> 256
      {0xFFFFFFFF, 1, 1000, 1ull << 43},     // ratio 2^32 (not 0): 1767 * 2^32 -> 2^42.79 -> 2^43
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputEstimate(c.uncompressed, c.compressed, c.chunk), c.expected)
        << c.uncompressed << "/" << c.compressed << " chunk " << c.chunk;
}

TEST(OutputEstimate, ChunksHalveWhenMemoryIsShort) {
  EXPECT_EQ(NextChunkSize(3u << 20, 3000000, 1000000, std::uint64_t{8} << 30), kChunkLimit);
  EXPECT_EQ(NextChunkSize(100, 3000000, 1000000, std::uint64_t{8} << 30), 100u);
  // A twentieth of 40 MiB is 2 MiB: the estimate must fall below it.
  const std::size_t chunk = NextChunkSize(3u << 20, 3000000, 1000000, std::uint64_t{40} << 20);
  EXPECT_LT(OutputEstimate(3000000, 1000000, chunk), std::uint64_t{2} << 20);
  EXPECT_EQ(chunk, kChunkLimit / 8);
  // Halving stops below 512 bytes however little memory there is.
  EXPECT_EQ(NextChunkSize(1u << 20, 3000000, 1000000, 0), 256u);
}

TEST(OutputEstimate, BufferNeverExceedsTheCap) {
  EXPECT_EQ(OutputBufferSize(0xFFFFFFF0u, 16, kChunkLimit), kMaxOutputBuffer);
  EXPECT_EQ(OutputBufferSize(1000, 1000, 1000), 4096u);  // ratio 2: 3328 -> 2^11.7
}

}  // namespace
}  // namespace zip
