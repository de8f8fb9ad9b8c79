// Inflate fed chunk by chunk, decoding into a buffer of fixed size that is
// handed on whenever it fills. Two engines decode alike: zlib everywhere, and
// ISA-L's faster inflate where the build found it (Linux on x86-64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "zip/decoded_output.h"

namespace zip {

enum class InflateEngine { kZlib, kIsal };

// The engine this build decodes with: ISA-L when it was built in, zlib otherwise.
InflateEngine DefaultInflateEngine();
// Whether `engine` was built in (zlib always is).
bool InflateEngineBuiltIn(InflateEngine engine);

class Inflater {
 public:
  enum class Framing {
    // Raw deflate data of an entry; it ends with the last deflate block.
    kEntryData,
    // A complete zlib stream with header and trailer (Adler-32 checked).
    kZlibStream,
  };
  enum class Result { kNeedInput, kEnded, kFailed };

  virtual ~Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Decodes `length` bytes; decoded data goes to `output` as the buffer fills.
  // Input left after the end of the stream is ignored.
  Result Feed(const std::uint8_t* data, std::size_t length, DecodedOutput& output);
  // Hands on what the buffer still holds; false when the output refused it.
  bool Flush(DecodedOutput& output);

 protected:
  explicit Inflater(std::size_t bufferSize) : buffer_(bufferSize) {}

  // How one call of the engine went.
  enum class Step {
    kProgress,  // input taken or output made; more may follow
    kEnded,     // the end of the stream was reached
    kStuck,     // neither input taken nor output made
    kFailed,    // the data is not valid
  };
  virtual void SetInput(const std::uint8_t* data, std::size_t length) = 0;
  virtual std::size_t InputLeft() const = 0;
  // Decodes pending input into `room` bytes at `out`; `produced` tells how many it made.
  virtual Step Decode(std::uint8_t* out, std::size_t room, std::size_t& produced) = 0;

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

// An inflater of `engine` (zlib when that engine is not built in, and for
// zlib streams), with an output buffer of `bufferSize` bytes; null when the
// engine can't start.
std::unique_ptr<Inflater> MakeInflater(Inflater::Framing framing, std::size_t bufferSize,
                                       InflateEngine engine = DefaultInflateEngine());

}  // namespace zip
