// The engine's own block format, used for entries whose method is neither
// stored nor deflate: a 50-byte header, then blocks each preceded by its
// stored length, each a zlib stream or stored as is.
#pragma once

#include <array>
#include <cstdint>

#include "zip/decode_host.h"
#include "zip/decoded_output.h"
#include "zip/item_coding.h"

namespace zip {

struct BlockFormatHeader {
  static constexpr std::size_t kSize = 50;
  static constexpr std::uint16_t kNoCipher = 0xFFFF;
  static constexpr std::uint8_t kAlgorithmZlib = 0;

  std::uint32_t blockSize = 0;     // decoded size of every block but the last
  std::uint32_t totalSize = 0;     // decoded size of the whole entry
  std::uint32_t blockCount = 0;
  std::uint8_t algorithm = 0;
  std::uint8_t compressed = 0;     // non-zero: blocks are compressed
  std::uint16_t cipher = kNoCipher;
  std::uint32_t checkBlockCrc = 0;  // CRC-32 of the deciphered check block
  std::array<std::uint8_t, 16> checkBlock{};

  static BlockFormatHeader Parse(const std::uint8_t* bytes);
};

// Decodes the blocks into `output`. A header that names a block cipher is
// accepted only when its check block is stored in the clear: no block
// cipher is implemented, so no password can change the outcome.
DecodeOutcome DecodeBlockFormat(const ItemCoding& item, DecodeHost& host, DecodedOutput& output);

}  // namespace zip
