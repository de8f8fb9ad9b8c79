// The stages that decoding an entry's data is stacked from, each usable and
// testable alone: the entry's bytes with their encryption undone, chunk by
// chunk (PlainChunks); a body decoder that turns plain chunks into the
// original data (StoredBody, InflatedBody); and the checked output behind
// them (DecodedOutput: CRC-32 and length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zip/decode_host.h"
#include "zip/decoded_output.h"
#include "zip/inflater.h"
#include "zip/item_coding.h"
#include "zip/pkware_crypt.h"
#include "zip/stored_reader.h"

namespace zip {

// Reads the encryption header of an encrypted entry and finds a password
// that fits it: `password` is tried first and keeps the value that worked.
// kDecoded with the keys set, kSkipped when the user gives up, kCheckFailed
// when the header isn't all there.
DecodeOutcome UnlockEntry(const ItemCoding& item, std::string& password, DecodeHost& host,
                          std::optional<TraditionalKeys>& keys);

// Stage 1: the entry's data after the encryption header, in chunks sized by
// the available memory, decrypted when `keys` are given. The keys run on
// from one chunk to the next.
class PlainChunks {
 public:
  PlainChunks(DecodeHost& host, const ItemCoding& item, std::uint64_t dataSize,
              std::optional<TraditionalKeys> keys);

  std::uint64_t Consumed() const { return reader_.Consumed(); }
  std::uint64_t Remaining() const { return reader_.Remaining(); }
  // The next chunk; false when the stored bytes run short.
  bool Next(const std::uint8_t*& data, std::size_t& length);

 private:
  StoredReader reader_;
  const ItemCoding& item_;
  std::uint64_t available_;
  std::optional<TraditionalKeys> keys_;
  std::vector<std::uint8_t> buffer_;
};

// Stage 2: turns plain chunks into the original data, into the output.
class BodyDecoder {
 public:
  enum class Result { kNeedInput, kEnded, kFailed };
  virtual ~BodyDecoder() = default;
  // Takes one chunk; kEnded once the data is complete (what follows is not
  // part of the entry's contents).
  virtual Result Take(const std::uint8_t* data, std::size_t length, DecodedOutput& output) = 0;
  // Hands on what is still held; false when the output refused it.
  virtual bool Finish(DecodedOutput& output) = 0;
};

// Method 0: the plain bytes are the data.
class StoredBody : public BodyDecoder {
 public:
  Result Take(const std::uint8_t* data, std::size_t length, DecodedOutput& output) override;
  bool Finish(DecodedOutput&) override { return true; }
};

// Method 8: raw deflate data, inflated into a buffer sized from the first
// chunk and the directory's sizes.
class InflatedBody : public BodyDecoder {
 public:
  explicit InflatedBody(const ItemCoding& item) : item_(item) {}
  Result Take(const std::uint8_t* data, std::size_t length, DecodedOutput& output) override;
  bool Finish(DecodedOutput& output) override;

 private:
  const ItemCoding& item_;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace zip
