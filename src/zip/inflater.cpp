#include "zip/inflater.h"

#include "zip/inflater_engines.h"

namespace zip {

InflateEngine DefaultInflateEngine() {
#ifdef ZIP_WITH_ISAL
  return InflateEngine::kIsal;
#else
  return InflateEngine::kZlib;
#endif
}

bool InflateEngineBuiltIn(InflateEngine engine) {
  return engine == InflateEngine::kZlib || DefaultInflateEngine() == InflateEngine::kIsal;
}

// zlib streams (the block format's, never on a fast path) keep zlib's own
// checks of their header in every build: ISA-L takes a window size that
// zlib refuses.
std::unique_ptr<Inflater> MakeInflater(Inflater::Framing framing, std::size_t bufferSize, InflateEngine engine) {
#ifdef ZIP_WITH_ISAL
  if (engine == InflateEngine::kIsal && framing == Inflater::Framing::kEntryData) return MakeIsalInflater(bufferSize);
#else
  static_cast<void>(engine);
#endif
  return MakeZlibInflater(framing, bufferSize);
}

Inflater::Result Inflater::Feed(const std::uint8_t* data, std::size_t length, DecodedOutput& output) {
  SetInput(data, length);
  for (;;) {
    std::size_t produced = 0;
    const Step step = Decode(buffer_.data() + used_, buffer_.size() - used_, produced);
    used_ += produced;
    if (step == Step::kFailed) return Result::kFailed;
    const bool full = used_ == buffer_.size();
    if (full && !Flush(output)) return Result::kFailed;
    if (step == Step::kEnded) return Result::kEnded;
    if (!full && InputLeft() == 0) return Result::kNeedInput;
    // No progress with both input and room left: the data is unusable.
    if (step == Step::kStuck && !full) return Result::kFailed;
  }
}

bool Inflater::Flush(DecodedOutput& output) {
  const bool ok = output.Put(buffer_.data(), used_);
  used_ = 0;
  return ok;
}

}  // namespace zip
