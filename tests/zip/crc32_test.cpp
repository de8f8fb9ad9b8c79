#include "zip/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zip {
namespace {

std::uint32_t BytewiseCrc(std::uint32_t crc, const std::vector<std::uint8_t>& data, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) crc = Crc32Step(crc, data[i]);
  return crc;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Table()[1], 0x77073096u);
  const std::string check = "123456789";
  EXPECT_EQ(Crc32Of(check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32Of(nullptr, 0), 0u);
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 10), 0x12345678u);
}

// The fast path must give the table definition's register for any split of
// the data, since the decoder carries the register from chunk to chunk.
TEST(Crc32, FastPathEqualsTableDefinitionAcrossSplits) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> data(100003);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const std::uint32_t whole = BytewiseCrc(kCrc32Initial, data, 0, data.size());
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}, data.size() - 3}) {
    std::uint32_t crc = Crc32Update(kCrc32Initial, data.data(), split);
    EXPECT_EQ(crc, BytewiseCrc(kCrc32Initial, data, 0, split)) << split;
    crc = Crc32Update(crc, data.data() + split, data.size() - split);
    EXPECT_EQ(crc, whole) << split;
  }
}

}  // namespace
}  // namespace zip
