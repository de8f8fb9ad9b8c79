/*
 * Decodes an entry stored in the block format. It reads the 50-byte header through a StoredReader
 * bounded by the entry's compressed size, then refuses headers whose check block or algorithm it
 * cannot handle. Each block is then read as a 4-byte stored length followed by that many bytes,
 * which are either copied or inflated into the output. Each block's decoded length must equal the
 * size it should have: blockSize for every block but the last, and whatever remains of the total
 * for the last. Progress is reported before each block, and a host that answers true cancels the
 * decode.
 */
#include "zip/block_format.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "zip/crc32.h"
#include "zip/inflater.h"
#include "zip/zip_records.h"
#include "zip/output_estimate.h"
#include "zip/stored_reader.h"

namespace zip {

namespace {

// Blocks are read piece by piece so that none is ever held whole.
bool CopyBlock(StoredReader& reader, std::uint32_t length, DecodedOutput& output) {
  // The scratch buffer is never larger than the block, so a 10-byte block allocates 10 bytes, not
  // kChunkLimit.
  std::vector<std::uint8_t> piece(std::min<std::size_t>(length, kChunkLimit));
  for (std::uint32_t left = length; left > 0;) {
    const std::size_t step = std::min<std::size_t>(left, piece.size());
    if (!reader.Read(piece.data(), step) || !output.Put(piece.data(), step)) return false;
    left -= static_cast<std::uint32_t>(step);
  }
  return true;
}

bool InflateBlock(StoredReader& reader, std::uint32_t length, std::uint64_t expected, InflateEngine engine,
                  DecodedOutput& output) {
  // Rounds the expected output up to a multiple of 256 to size the inflater's output buffer: 1000
  // becomes (1000+255)&~255 = 1024. The clamp then keeps it between 256 and kMaxOutputBuffer, so
  // an expected 0 still gets 256.
  const std::uint64_t rounded = (expected + 255) & ~std::uint64_t{255};
  const std::unique_ptr<Inflater> inflater =
      MakeInflater(Inflater::Framing::kZlibStream,
                   static_cast<std::size_t>(std::clamp<std::uint64_t>(rounded, 256, kMaxOutputBuffer)), engine);
  if (!inflater) return false;
  std::vector<std::uint8_t> piece(std::min<std::size_t>(length, kChunkLimit));
  Inflater::Result result = Inflater::Result::kNeedInput;
  // The whole stored length is always consumed, so the reader ends on the next block's length
  // field whatever the inflater did.
  for (std::uint32_t left = length; left > 0;) {
    const std::size_t step = std::min<std::size_t>(left, piece.size());
    if (!reader.Read(piece.data(), step)) return false;
    left -= static_cast<std::uint32_t>(step);
    // Bytes after the stream's end still belong to the block; skip them.
    if (result != Inflater::Result::kEnded) result = inflater->Feed(piece.data(), step, output);
    if (result == Inflater::Result::kFailed) return false;
  }
  // A zlib stream cut short by the block's end leaves kNeedInput and fails the block.
  return result == Inflater::Result::kEnded && inflater->Flush(output);
}

// A block that decodes to another length than announced fails the entry.
bool DecodeBlock(StoredReader& reader, std::uint32_t length, bool compressed, std::uint64_t expected,
                 InflateEngine engine, DecodedOutput& output) {
  // The output accumulates across blocks, so this block's share is measured as a difference.
  const std::uint64_t before = output.Written();
  const bool ok =
      compressed ? InflateBlock(reader, length, expected, engine, output) : CopyBlock(reader, length, output);
  return ok && output.Written() - before == expected;
}

}  // namespace

BlockFormatHeader BlockFormatHeader::Parse(const std::uint8_t* bytes) {
  BlockFormatHeader header;
  header.blockSize = ReadLE32(bytes + 0);
  header.totalSize = ReadLE32(bytes + 8);
  header.blockCount = ReadLE32(bytes + 16);
  header.algorithm = bytes[20];
  header.compressed = bytes[21];
  header.cipher = ReadLE16(bytes + 22);
  header.checkBlockCrc = ReadLE32(bytes + 24);
  std::copy_n(bytes + 28, header.checkBlock.size(), header.checkBlock.begin());
  return header;
}

DecodeOutcome DecodeBlockFormat(const ItemCoding& item, DecodeHost& host, DecodedOutput& output) {
  StoredReader reader(host, item.compressedSize);
  std::uint8_t raw[BlockFormatHeader::kSize];
  if (!reader.Read(raw, sizeof raw)) return DecodeOutcome::kCheckFailed;
  const BlockFormatHeader header = BlockFormatHeader::Parse(raw);
  // The check block is verified only when a cipher is named; with no cipher the header's check
  // fields are ignored.
  if (header.cipher != BlockFormatHeader::kNoCipher &&
      Crc32Of(header.checkBlock.data(), header.checkBlock.size()) != header.checkBlockCrc)
    return DecodeOutcome::kCheckFailed;
  if (header.compressed && header.algorithm != BlockFormatHeader::kAlgorithmZlib)
    return DecodeOutcome::kCheckFailed;
  // A saturated 32-bit size in the entry means the real size is in its 64-bit field, not in the
  // header's 32-bit total.
  const std::uint64_t total =
      item.uncompressedSize32 == kSaturated32 ? item.uncompressedSize : header.totalSize;
  for (std::uint32_t k = 0; k < header.blockCount; ++k) {
    if (host.ReportProgress(reader.Consumed())) return DecodeOutcome::kCancelled;
    std::uint8_t lengthField[4];
    if (!reader.Read(lengthField, sizeof lengthField)) return DecodeOutcome::kCheckFailed;
    const bool last = k + 1 == header.blockCount;
    // With blockSize 131072 and total 300000, three blocks expect 131072, 131072 and 37856.
    // std::min keeps the subtraction from wrapping when more than total was already written.
    const std::uint64_t expected = last ? total - std::min(total, output.Written()) : header.blockSize;
    if (!DecodeBlock(reader, ReadLE32(lengthField), header.compressed != 0, expected, item.engine, output))
      return DecodeOutcome::kCheckFailed;
  }
  return DecodeOutcome::kDecoded;
}

}  // namespace zip
