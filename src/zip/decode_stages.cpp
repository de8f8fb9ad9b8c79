/*
 * Runs the stages of decoding one entry. UnlockEntry reads the encryption header once and tries
 * passwords against it until one passes the check byte, then gives its keys to PlainChunks.
 * PlainChunks reads the data after the header in memory-sized chunks and decrypts each one in
 * place. The body decoders pass those chunks to a DecodedOutput; InflatedBody makes its inflater
 * only when the first chunk arrives.
 */
#include "zip/decode_stages.h"

#include <array>

#include "zip/output_estimate.h"

namespace zip {

DecodeOutcome UnlockEntry(const ItemCoding& item, std::string& password, DecodeHost& host,
                          std::optional<TraditionalKeys>& keys) {
  std::array<std::uint8_t, kEncryptionHeaderSize> header{};
  StoredReader reader(host, item.compressedSize);
  if (!reader.Read(header.data(), header.size())) return DecodeOutcome::kCheckFailed;
  for (;;) {
    TraditionalKeys candidate(password);
    // Each password is tried on a fresh copy of the header, because decrypting changes the bytes
    // and every try must start from the stored ones.
    auto copy = header;
    if (candidate.DecryptHeader(copy.data(), item.checkByte)) {
      keys = candidate;
      return DecodeOutcome::kDecoded;
    }
    if (!host.RequestPassword(password)) return DecodeOutcome::kSkipped;
  }
}

PlainChunks::PlainChunks(DecodeHost& host, const ItemCoding& item, std::uint64_t dataSize,
                         std::optional<TraditionalKeys> keys)
    : reader_(host, dataSize), item_(item), available_(host.AvailableMemory()), keys_(keys) {}

bool PlainChunks::Next(const std::uint8_t*& data, std::size_t& length) {
  // The length comes from the bytes left, the directory's 32-bit sizes and the memory reported
  // once at construction; the buffer only ever grows, so later chunks reuse it.
  length = NextChunkSize(reader_.Remaining(), item_.uncompressedSize32, item_.compressedSize32, available_);
  if (buffer_.size() < length) buffer_.resize(length);
  if (!reader_.Read(buffer_.data(), length)) return false;
  if (keys_) keys_->Decrypt(buffer_.data(), length);
  data = buffer_.data();
  return true;
}

BodyDecoder::Result StoredBody::Take(const std::uint8_t* data, std::size_t length, DecodedOutput& output) {
  return output.Put(data, length) ? Result::kNeedInput : Result::kFailed;
}

BodyDecoder::Result InflatedBody::Take(const std::uint8_t* data, std::size_t length, DecodedOutput& output) {
  if (!inflater_) {
    // The buffer size depends on the first chunk's length, which is why the inflater waits for
    // that chunk.
    const std::size_t bufferSize = OutputBufferSize(item_.uncompressedSize32, item_.compressedSize32, length);
    inflater_ = MakeInflater(Inflater::Framing::kEntryData, bufferSize, item_.engine);
    if (!inflater_) return Result::kFailed;
  }
  switch (inflater_->Feed(data, length, output)) {
    case Inflater::Result::kNeedInput:
      return Result::kNeedInput;
    case Inflater::Result::kEnded:
      return Result::kEnded;
    case Inflater::Result::kFailed:
      break;
  }
  return Result::kFailed;
}

// With no inflater, no chunk ever arrived, so nothing is held back and Finish succeeds.
bool InflatedBody::Finish(DecodedOutput& output) { return !inflater_ || inflater_->Flush(output); }

}  // namespace zip
