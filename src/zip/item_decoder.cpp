#include "zip/item_decoder.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "zip/block_format.h"
#include "zip/decoded_output.h"
#include "zip/inflater.h"
#include "zip/output_estimate.h"
#include "zip/pkware_crypt.h"
#include "zip/stored_reader.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

// The highest version needed to extract that an entry of an unknown method
// may carry and still not be in the engine's block format.
constexpr std::uint16_t kLastPlainVersion = 10;

// Reads the encryption header and finds a password that fits it.
DecodeOutcome UnlockEntry(const ItemCoding& item, std::string& password, DecodeHost& host,
                          std::optional<TraditionalKeys>& keys) {
  std::array<std::uint8_t, kEncryptionHeaderSize> header{};
  StoredReader reader(host, item.compressedSize);
  if (!reader.Read(header.data(), header.size())) return DecodeOutcome::kCheckFailed;
  for (;;) {
    TraditionalKeys candidate(password);
    auto copy = header;
    if (candidate.DecryptHeader(copy.data(), item.checkByte)) {
      keys = candidate;
      return DecodeOutcome::kDecoded;
    }
    if (!host.RequestPassword(password)) return DecodeOutcome::kSkipped;
  }
}

DecodeOutcome DecodeStoredOrDeflated(const ItemCoding& item, std::string& password, DecodeHost& host,
                                     DecodedOutput& output) {
  const std::uint64_t available = host.AvailableMemory();
  std::uint64_t dataSize = item.compressedSize;
  std::optional<TraditionalKeys> keys;
  if (item.encrypted) {
    // Too short to hold the encryption header: nothing sound can follow.
    if (dataSize < kEncryptionHeaderSize) return DecodeOutcome::kCheckFailed;
    const DecodeOutcome unlocked = UnlockEntry(item, password, host, keys);
    if (unlocked != DecodeOutcome::kDecoded) return unlocked;
    dataSize -= kEncryptionHeaderSize;
  }
  StoredReader reader(host, dataSize);
  std::vector<std::uint8_t> input;
  std::unique_ptr<Inflater> inflater;
  while (reader.Remaining() > 0) {
    if (host.ReportProgress(reader.Consumed())) return DecodeOutcome::kCancelled;
    const std::size_t chunk =
        NextChunkSize(reader.Remaining(), item.uncompressedSize32, item.compressedSize32, available);
    if (input.size() < chunk) input.resize(chunk);
    if (!reader.Read(input.data(), chunk)) return DecodeOutcome::kCheckFailed;
    if (keys) keys->Decrypt(input.data(), chunk);
    if (item.method == kMethodStored) {
      if (!output.Put(input.data(), chunk)) return DecodeOutcome::kCheckFailed;
      continue;
    }
    if (!inflater) {
      const std::size_t bufferSize = OutputBufferSize(item.uncompressedSize32, item.compressedSize32, chunk);
      inflater = std::make_unique<Inflater>(Inflater::Framing::kEntryData, bufferSize);
      if (!inflater->Ready()) return DecodeOutcome::kCheckFailed;
    }
    const Inflater::Result result = inflater->Feed(input.data(), chunk, output);
    if (result == Inflater::Result::kFailed) return DecodeOutcome::kCheckFailed;
    // Bytes after the end of the deflate data are not part of the entry's
    // contents; the length and CRC checks judge what was decoded.
    if (result == Inflater::Result::kEnded) break;
  }
  if (inflater && !inflater->Flush(output)) return DecodeOutcome::kCheckFailed;
  return DecodeOutcome::kDecoded;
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
