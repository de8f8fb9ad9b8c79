// zlib inflate fed chunk by chunk, decoding into a buffer of fixed size that
// is handed on whenever it fills.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/decoded_output.h"

namespace zip {

class Inflater {
 public:
  enum class Framing {
    // Raw deflate data of an entry, given a zlib header in front; it ends
    // with the last deflate block, since no zlib trailer follows.
    kEntryData,
    // A complete zlib stream with header and trailer.
    kZlibStream,
  };
  enum class Result { kNeedInput, kEnded, kFailed };

  Inflater(Framing framing, std::size_t bufferSize);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Ready() const { return ready_; }
  // Decodes `length` bytes; decoded data goes to `output` as the buffer fills.
  // Input left after the end of the stream is ignored.
  Result Feed(const std::uint8_t* data, std::size_t length, DecodedOutput& output);
  // Hands on what the buffer still holds; false when the output refused it.
  bool Flush(DecodedOutput& output);

 private:
  bool AtEntryDataEnd() const;

  Framing framing_;
  z_stream stream_{};
  bool ready_ = false;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace zip
