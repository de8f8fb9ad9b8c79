// The stages of decoding an entry, each alone.
#include "zip/decode_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_decode_host.h"
#include "raw_deflate.h"

namespace zip {
namespace {

using test::MemoryDecodeHost;
using test::RawDeflate;

// Adding i / 251 to i * 7 keeps the bytes from simply repeating every 256 positions.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return data;
}

// Decryption keys depend on every byte before: read in many small chunks,
// the data must come out as if it were decrypted in one piece.
TEST(PlainChunks, KeysRunOnAcrossChunks) {
  const auto stored = Pattern(20000);
  MemoryDecodeHost host(stored);
  host.memory = 20 * 1024;  // chunks of a few hundred bytes
  ItemCoding item;
  item.compressedSize = item.compressedSize32 = static_cast<std::uint32_t>(stored.size());
  item.uncompressedSize = item.uncompressedSize32 = item.compressedSize32;
  // Next hands out each stored chunk decrypted with keys seeded from "secret". The keys carry over
  // from one chunk to the next.
  PlainChunks chunks(host, item, stored.size(), TraditionalKeys("secret"));
  std::vector<std::uint8_t> plain;
  while (chunks.Remaining() > 0) {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(chunks.Next(data, length));
    plain.insert(plain.end(), data, data + length);
  }
  // More than ten host reads shows the data really crossed many chunk boundaries.
  ASSERT_GT(host.reads.size(), 10u);
  auto expected = stored;
  // The expected bytes come from fresh keys decrypting the whole buffer in one call.
  TraditionalKeys("secret").Decrypt(expected.data(), expected.size());
  EXPECT_EQ(plain, expected);
}

TEST(PlainChunks, ShortStoredBytesFail) {
  MemoryDecodeHost host(Pattern(100));
  ItemCoding item;
  // Asks for 1000 stored bytes while the host holds only 100, so the first Next must report
  // failure rather than hand out a short chunk.
  PlainChunks chunks(host, item, 1000, std::nullopt);
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  EXPECT_FALSE(chunks.Next(data, length));
}

TEST(BodyDecoder, TakesChunksIntoTheOutput) {
  const auto original = Pattern(5000);
  auto deflated = RawDeflate(original);
  // Four junk bytes follow the end of the deflate stream. The decoder has to stop at the stream's
  // end and report kEnded.
  const auto trailed = [&] {
    auto bytes = deflated;
    bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
    return bytes;
  }();
  auto corrupt = deflated;
  corrupt[0] = 0xFF;  // a reserved block type
  struct Case {
    const char* what;
    std::uint16_t method;
    std::vector<std::uint8_t> input;
    std::uint64_t declared;
    BodyDecoder::Result result;
    std::size_t written;
  };
  const Case cases[] = {
      {"stored", 0, original, original.size(), BodyDecoder::Result::kNeedInput, original.size()},
      {"stored past the declared size", 0, original, 100, BodyDecoder::Result::kFailed, 100},
      {"deflated, bytes after its end", 8, trailed, original.size(), BodyDecoder::Result::kEnded, original.size()},
      {"deflated, damaged", 8, corrupt, original.size(), BodyDecoder::Result::kFailed, 0},
  };
  // Stored data has no end marker, so taking all of it gives kNeedInput. Going past the declared
  // size fails with exactly 100 bytes written. Damaged deflate data writes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDecodeHost host({});
    DecodedOutput output(host, c.declared);
    ItemCoding item;
    item.compressedSize = item.compressedSize32 = static_cast<std::uint32_t>(c.input.size());
    item.uncompressedSize = item.uncompressedSize32 = static_cast<std::uint32_t>(c.declared);
    StoredBody stored;
    InflatedBody inflated(item);
    // Method 0 goes to StoredBody. Every other method in the table goes to InflatedBody.
    BodyDecoder& body = c.method == 0 ? static_cast<BodyDecoder&>(stored) : inflated;
    EXPECT_EQ(body.Take(c.input.data(), c.input.size(), output), c.result);
    // Finish is only called when Take has not already failed. Cases that succeed must also finish
    // cleanly.
    if (c.result != BodyDecoder::Result::kFailed) {
      EXPECT_TRUE(body.Finish(output));
    }
    // Written counts the bytes accepted by DecodedOutput against the declared size.
    EXPECT_EQ(output.Written(), c.written);
  }
}

}  // namespace
}  // namespace zip
