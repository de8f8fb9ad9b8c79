// ISA-L's inflate behind the Inflater interface: the same streaming decode,
// about two and a half times as fast as zlib's on x86-64.
#include <isa-l/igzip_lib.h>

#include "zip/inflater_engines.h"

namespace zip {

namespace {

class IsalInflater : public Inflater {
 public:
  explicit IsalInflater(std::size_t bufferSize) : Inflater(bufferSize), state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    // Raw deflate, no checksum: the entry's CRC-32 is checked on the output.
    state_->crc_flag = ISAL_DEFLATE;
  }

 protected:
  void SetInput(const std::uint8_t* data, std::size_t length) override {
    state_->next_in = const_cast<std::uint8_t*>(data);
    state_->avail_in = static_cast<std::uint32_t>(length);
  }

  std::size_t InputLeft() const override { return state_->avail_in; }

  Step Decode(std::uint8_t* out, std::size_t room, std::size_t& produced) override {
    const std::uint32_t inputBefore = state_->avail_in;
    state_->next_out = out;
    state_->avail_out = static_cast<std::uint32_t>(room);
    const int status = isal_inflate(state_.get());
    produced = room - state_->avail_out;
    if (status < 0) return Step::kFailed;
    if (state_->block_state == ISAL_BLOCK_FINISH) return Step::kEnded;
    return produced == 0 && state_->avail_in == inputBefore ? Step::kStuck : Step::kProgress;
  }

 private:
  // About 85 KiB of tables and history: on the heap.
  std::unique_ptr<inflate_state> state_;
};

}  // namespace

std::unique_ptr<Inflater> MakeIsalInflater(std::size_t bufferSize) {
  return std::make_unique<IsalInflater>(bufferSize);
}

}  // namespace zip
