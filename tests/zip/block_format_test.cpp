/*
 * Checks that DecodeItemData turns block-format entries back into their original bytes, and that a
 * damaged entry yields kCheckFailed. BlockEntry builds the stored bytes. It cuts the original into
 * blocks, optionally zlib-compresses each one, and lets a hook alter them. It then writes the
 * header fields and a check value, followed by each block with a length prefix. DecodeEntry wraps
 * those bytes in an ItemCoding with method 12 and runs DecodeItemData against a MemoryDecodeHost.
 * It can damage the stored bytes first, and returns the outcome along with what the host received.
 */
#include "zip/block_format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "memory_decode_host.h"
#include "raw_deflate.h"
#include "zip/crc32.h"
#include "zip/item_decoder.h"
#include "zip/zip_records.h"

namespace zip {
namespace {

using test::MemoryDecodeHost;
using test::ZlibCrc;

// compress writes a zlib-wrapped stream, with a header and an Adler-32 trailer, not raw deflate.
// The buffer is sized by compressBound and then shrunk to the length compress reports back in
// size.
std::vector<std::uint8_t> ZlibStream(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// A block-format entry as the engine writes it: header, then each block's
// stored length and bytes.
struct BlockEntry {
  std::vector<std::uint8_t> original;
  std::uint32_t blockSize = 1000;
  bool compressed = true;
  std::uint8_t algorithm = 0;
  std::uint16_t cipher = BlockFormatHeader::kNoCipher;
  bool checkBlockMatches = true;
  std::function<void(std::vector<std::vector<std::uint8_t>>&)> changeBlocks = [](auto&) {};

  std::vector<std::uint8_t> Stored() const {
    std::vector<std::vector<std::uint8_t>> blocks;
    // Blocks are blockSize bytes except possibly the last. For example, 3500 bytes at 1000 give
    // four blocks, the last holding 500 bytes.
    for (std::size_t at = 0; at < original.size(); at += blockSize) {
      std::vector<std::uint8_t> block(original.begin() + static_cast<std::ptrdiff_t>(at),
                                      original.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + blockSize, original.size())));
      blocks.push_back(compressed ? ZlibStream(block) : block);
    }
    // The hook runs after compression, so it swaps the stored block bytes themselves. The block
    // count written at offset 16 is taken after the hook.
    changeBlocks(blocks);
    // Header bytes that none of the writes below touch stay zero.
    std::vector<std::uint8_t> out(BlockFormatHeader::kSize, 0);
    WriteLE32(&out[0], blockSize);
    WriteLE32(&out[8], static_cast<std::uint32_t>(original.size()));
    WriteLE32(&out[16], static_cast<std::uint32_t>(blocks.size()));
    out[20] = algorithm;
    out[21] = compressed ? 1 : 0;
    WriteLE16(&out[22], cipher);
    // Fills the 16 bytes at offset 28 with a fixed pattern, which the check value at 24 covers.
    for (int i = 0; i < 16; ++i) out[28 + i] = static_cast<std::uint8_t>(i * 7);
    // The check value is the CRC-32 of those 16 bytes. When checkBlockMatches is false, its lowest
    // bit is flipped so it no longer matches.
    WriteLE32(&out[24], Crc32Of(&out[28], 16) ^ (checkBlockMatches ? 0 : 1));
    for (const auto& block : blocks) {
      std::uint8_t length[4];
      WriteLE32(length, static_cast<std::uint32_t>(block.size()));
      out.insert(out.end(), length, length + 4);
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
};

// Repeats a 13-character text, so the zlib blocks come out much smaller than the 1000 bytes they
// hold.
std::vector<std::uint8_t> Sample(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>("block format "[i % 13]);
  return data;
}

DecodeOutcome DecodeEntry(const BlockEntry& entry, std::vector<std::uint8_t>* decoded = nullptr,
                          std::function<void(std::vector<std::uint8_t>&)> changeStored = {}) {
  // The item's sizes are taken before changeStored runs. So a case that cuts the stored bytes
  // leaves compressedSize larger than what the host actually holds.
  auto stored = entry.Stored();
  ItemCoding item;
  item.method = 12;  // not stored, deflate or Deflate64
  item.versionNeeded = 20;
  item.compressedSize = item.compressedSize32 = static_cast<std::uint32_t>(stored.size());
  item.uncompressedSize = item.uncompressedSize32 = static_cast<std::uint32_t>(entry.original.size());
  // Uses the CRC of the original bytes, so an undamaged decode also passes the entry's CRC check.
  item.crc = ZlibCrc(entry.original);
  if (changeStored) changeStored(stored);
  MemoryDecodeHost host(stored);
  std::string password;
  const DecodeOutcome outcome = DecodeItemData(item, password, host);
  if (decoded) *decoded = host.decoded;
  return outcome;
}

TEST(BlockFormat, DecodesCompressedAndStoredBlocks) {
  // Each entry here is 3500 bytes: four blocks, either zlib streams or the raw slices.
  for (bool compressed : {true, false}) {
    BlockEntry entry;
    entry.original = Sample(3500);
    entry.compressed = compressed;
    std::vector<std::uint8_t> decoded;
    EXPECT_EQ(DecodeEntry(entry, &decoded), DecodeOutcome::kDecoded) << compressed;
    EXPECT_EQ(decoded, entry.original);
  }
}

// No block cipher is implemented: a header naming one decodes only when its
// check block is in the clear.
TEST(BlockFormat, NamedCipherNeedsAClearCheckBlock) {
  BlockEntry entry;
  entry.original = Sample(2500);
  // The cipher number is nonzero and not kNoCipher. The blocks themselves are never encrypted by
  // Stored.
  entry.cipher = 3;
  EXPECT_EQ(DecodeEntry(entry), DecodeOutcome::kDecoded);
  entry.checkBlockMatches = false;
  EXPECT_EQ(DecodeEntry(entry), DecodeOutcome::kCheckFailed);
}

TEST(BlockFormat, DamageIsACheckFailure) {
  struct Case {
    const char* what;
    std::function<void(BlockEntry&)> change;
    std::function<void(std::vector<std::uint8_t>&)> changeStored;
  } cases[] = {
      {"unknown block algorithm", [](BlockEntry& e) { e.algorithm = 2; }, {}},
      {"a block decodes short", [](BlockEntry& e) { e.changeBlocks = [](auto& b) { b[0] = ZlibStream(Sample(999)); }; }, {}},
      {"a block is not zlib data", [](BlockEntry& e) { e.changeBlocks = [](auto& b) { b[1].assign(b[1].size(), 0xFF); }; }, {}},
      {"archive ends inside a block", [](BlockEntry&) {}, [](auto& s) { s.erase(s.end() - 5, s.end()); }},
      {"header announces many more blocks", [](BlockEntry&) {}, [](auto& s) { WriteLE32(&s[16], 0xFFFFFFFFu); }},
      {"block length beyond the entry", [](BlockEntry&) {}, [](auto& s) { WriteLE32(&s[50], 0x7FFFFFFFu); }},
      {"header cut short", [](BlockEntry&) {}, [](auto& s) { s.erase(s.begin() + 30, s.end()); }},
  };
  // Each case starts from a fresh 2500-byte entry: three blocks at the default 1000. change alters
  // the entry before it is built, and changeStored alters the built bytes. In the short-block
  // case, block 0 inflates to 999 bytes, one fewer than blockSize.
  for (const Case& c : cases) {
    BlockEntry entry;
    entry.original = Sample(2500);
    c.change(entry);
    EXPECT_EQ(DecodeEntry(entry, nullptr, c.changeStored), DecodeOutcome::kCheckFailed) << c.what;
  }
}

}  // namespace
}  // namespace zip
