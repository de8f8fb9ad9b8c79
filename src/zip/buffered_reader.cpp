#include "zip/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace zip {

namespace {
constexpr std::int64_t kBlockSize = 1 << 16;
}

TBufferedReader::TBufferedReader(plat::TStream* stream, std::int64_t position) : stream_(stream) {
  Restart(stream, position);
}

void TBufferedReader::Restart(plat::TStream* stream, std::int64_t position) {
  stream_ = stream;
  size_ = stream->Size();
  position_ = position;
  bufferStart_ = position;
  buffer_.clear();
}

void TBufferedReader::Fill() {
  bufferStart_ = position_;
  const std::int64_t want = std::clamp<std::int64_t>(size_ - position_, 0, kBlockSize);
  buffer_.resize(static_cast<std::size_t>(want));
  if (want == 0 || stream_->Seek(position_, plat::SeekOrigin::Begin) != position_) {
    buffer_.clear();
    return;
  }
  buffer_.resize(static_cast<std::size_t>(stream_->Read(buffer_.data(), want)));
}

void TBufferedReader::Read(void* out, std::size_t count) {
  auto* dest = static_cast<std::uint8_t*>(out);
  while (count > 0) {
    const std::int64_t offset = position_ - bufferStart_;
    if (offset < 0 || offset >= static_cast<std::int64_t>(buffer_.size())) {
      Fill();
      if (buffer_.empty()) throw plat::EReadError();
      continue;
    }
    const std::size_t n = std::min(count, buffer_.size() - static_cast<std::size_t>(offset));
    std::memcpy(dest, buffer_.data() + offset, n);
    dest += n;
    count -= n;
    position_ += static_cast<std::int64_t>(n);
  }
}

}  // namespace zip
