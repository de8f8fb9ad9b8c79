#include "zip/item_decoder.h"

#include <optional>

#include "zip/block_format.h"
#include "zip/decode_stages.h"
#include "zip/decoded_output.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

// The highest version needed to extract that an entry of an unknown method
// may carry and still not be in the engine's block format.
constexpr std::uint16_t kLastPlainVersion = 10;

// Stage 1 (decrypt) feeding stage 2 (stored or inflate) into the checked
// output; the progress report before every chunk may cancel.
DecodeOutcome DecodeStoredOrDeflated(const ItemCoding& item, std::string& password, DecodeHost& host,
                                     DecodedOutput& output) {
  std::uint64_t dataSize = item.compressedSize;
  std::optional<TraditionalKeys> keys;
  if (item.encrypted) {
    // Too short to hold the encryption header: nothing sound can follow.
    if (dataSize < kEncryptionHeaderSize) return DecodeOutcome::kCheckFailed;
    const DecodeOutcome unlocked = UnlockEntry(item, password, host, keys);
    if (unlocked != DecodeOutcome::kDecoded) return unlocked;
    dataSize -= kEncryptionHeaderSize;
  }
  PlainChunks chunks(host, item, dataSize, keys);
  StoredBody stored;
  InflatedBody inflated(item);
  BodyDecoder& body = item.method == kMethodStored ? static_cast<BodyDecoder&>(stored) : inflated;
  while (chunks.Remaining() > 0) {
    if (host.ReportProgress(chunks.Consumed())) return DecodeOutcome::kCancelled;
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    if (!chunks.Next(data, length)) return DecodeOutcome::kCheckFailed;
    const BodyDecoder::Result result = body.Take(data, length, output);
    if (result == BodyDecoder::Result::kFailed) return DecodeOutcome::kCheckFailed;
    if (result == BodyDecoder::Result::kEnded) break;
  }
  return body.Finish(output) ? DecodeOutcome::kDecoded : DecodeOutcome::kCheckFailed;
}

DecodeOutcome DecodeByMethod(const ItemCoding& item, std::string& password, DecodeHost& host,
                             DecodedOutput& output) {
  switch (item.method) {
    case kMethodStored:
    case kMethodDeflated:
      return DecodeStoredOrDeflated(item, password, host, output);
    case kMethodDeflate64:
      return DecodeOutcome::kDeflate64;
    default:
      if (item.versionNeeded <= kLastPlainVersion) return DecodeOutcome::kCheckFailed;
      return DecodeBlockFormat(item, host, output);
  }
}

}  // namespace

DecodeOutcome DecodeItemData(const ItemCoding& item, std::string& password, DecodeHost& host) {
  DecodedOutput output(host, item.uncompressedSize);
  const DecodeOutcome outcome = DecodeByMethod(item, password, host, output);
  if (outcome != DecodeOutcome::kDecoded) return outcome;
  if (!output.LengthMatches() || !output.CrcMatches(item.crc)) return DecodeOutcome::kCheckFailed;
  return DecodeOutcome::kDecoded;
}

}  // namespace zip
