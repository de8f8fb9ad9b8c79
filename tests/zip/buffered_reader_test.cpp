#include "zip/buffered_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace zip {
namespace {

// A stream over byte ranges fetched from a server: a read brings the
// contiguous bytes there are from the position, at most `piece` of them,
// and nothing inside a range not fetched (a hole).
class SparseStream : public plat::TStream {
 public:
  SparseStream(std::size_t size, std::size_t piece) : data_(size), piece_(piece) {
    std::iota(data_.begin(), data_.end(), std::uint8_t{0});
  }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    ++reads;
    const auto start = static_cast<std::size_t>(position_);
    std::size_t end = std::min({data_.size(), start + static_cast<std::size_t>(count), start + piece_});
    if (start >= holeStart && start < holeEnd) return 0;
    if (start < holeStart) end = std::min(end, holeStart);
    const std::size_t n = end > start ? end - start : 0;
    if (n > 0) std::memcpy(buffer, data_.data() + start, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, plat::SeekOrigin origin) override {
    const std::int64_t base = origin == plat::SeekOrigin::Begin ? 0 : origin == plat::SeekOrigin::Current ? position_ : Size();
    position_ = base + offset;
    return position_;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t) override {}

  std::uint8_t At(std::size_t i) const { return data_[i]; }

  std::size_t holeStart = SIZE_MAX;
  std::size_t holeEnd = SIZE_MAX;
  int reads = 0;

 private:
  std::vector<std::uint8_t> data_;
  std::size_t piece_;
  std::int64_t position_ = 0;
};

bool Matches(const SparseStream& stream, const std::vector<std::uint8_t>& got, std::size_t from) {
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != stream.At(from + i)) return false;
  return true;
}

// A stream that brings fewer bytes than asked is asked again: the reader
// hands out every byte whatever the pieces, for small and for large reads
// (those of a block or more go straight into the caller's buffer).
TEST(BufferedReader, StreamsThatBringFewerBytesThanAsked) {
  constexpr std::size_t kSize = 3 * TBufferedReader::kEntryBlock + 12345;
  for (std::size_t piece : {std::size_t{1000}, std::size_t{65537}, kSize}) {
    for (std::size_t read : {std::size_t{30}, std::size_t{70000}, TBufferedReader::kEntryBlock + 5}) {
      SparseStream stream(kSize, piece);
      TBufferedReader reader(&stream, 17, TBufferedReader::kEntryBlock);
      std::vector<std::uint8_t> got(read);
      for (std::size_t at = 17; at + read <= kSize; at += read) {
        ASSERT_EQ(reader.ReadUpTo(got.data(), read), read) << piece << " " << read << " " << at;
        ASSERT_TRUE(Matches(stream, got, at)) << piece << " " << read << " " << at;
      }
    }
  }
}

// Only where the stream brings nothing do the data end: a hole, or the end.
TEST(BufferedReader, AHoleEndsTheDataThere) {
  SparseStream stream(100000, 4096);
  stream.holeStart = 50000;
  stream.holeEnd = 60000;
  TBufferedReader reader(&stream, 40000, TBufferedReader::kEntryBlock);
  std::vector<std::uint8_t> got(20000);
  EXPECT_EQ(reader.ReadUpTo(got.data(), got.size()), 10000u);
  got.resize(10000);
  EXPECT_TRUE(Matches(stream, got, 40000));
  reader.Seek(40000);
  EXPECT_THROW(reader.Read(got.data(), 10001), plat::EReadError);
  reader.Seek(60000);
  std::vector<std::uint8_t> after(40000);
  EXPECT_EQ(reader.ReadUpTo(after.data(), 50000), 40000u);
  EXPECT_TRUE(Matches(stream, after, 60000));
}

// Small items one after the other, or a step back, come from the block held.
TEST(BufferedReader, ReadsInsideTheBlockHeldAskTheStreamNothing) {
  SparseStream stream(200000, 200000);
  TBufferedReader reader(&stream, 0, TBufferedReader::kEntryBlock);
  std::vector<std::uint8_t> got(100);
  for (std::size_t at : {std::size_t{0}, std::size_t{5000}, std::size_t{199900}, std::size_t{300}}) {
    reader.Seek(static_cast<std::int64_t>(at));
    ASSERT_EQ(reader.ReadUpTo(got.data(), got.size()), got.size());
    EXPECT_TRUE(Matches(stream, got, at)) << at;
  }
  EXPECT_EQ(stream.reads, 1);
}

}  // namespace
}  // namespace zip
