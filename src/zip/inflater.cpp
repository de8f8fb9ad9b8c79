#include "zip/inflater.h"

namespace zip {

namespace {

// A zlib header for deflate with a 32 KiB window and no dictionary: with it
// in front, entry data decodes through zlib's own stream format.
constexpr std::uint8_t kSyntheticHeader[2] = {0x78, 0x01};

// Bits of z_stream::data_type after a Z_BLOCK call.
constexpr int kInLastBlock = 64;
constexpr int kAtBlockBoundary = 128;

}  // namespace

Inflater::Inflater(Framing framing, std::size_t bufferSize) : framing_(framing), buffer_(bufferSize) {
  ready_ = inflateInit(&stream_) == Z_OK;
  if (ready_ && framing_ == Framing::kEntryData) {
    stream_.next_in = const_cast<Bytef*>(kSyntheticHeader);
    stream_.avail_in = sizeof kSyntheticHeader;
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    ready_ = inflate(&stream_, Z_BLOCK) == Z_OK && stream_.avail_in == 0;
    // The header asks for an Adler-32 of the output, whose trailer never
    // comes; the entry's CRC-32 checks the data instead.
    if (ready_) inflateValidate(&stream_, 0);
  }
}

Inflater::~Inflater() {
  if (ready_) inflateEnd(&stream_);
}

bool Inflater::AtEntryDataEnd() const {
  const int done = kInLastBlock | kAtBlockBoundary;
  return framing_ == Framing::kEntryData && (stream_.data_type & done) == done;
}

Inflater::Result Inflater::Feed(const std::uint8_t* data, std::size_t length, DecodedOutput& output) {
  stream_.next_in = const_cast<Bytef*>(data);
  stream_.avail_in = static_cast<uInt>(length);
  // Entry data stops at each block boundary so that its end is seen before
  // zlib would take the following bytes for a trailer.
  const int flush = framing_ == Framing::kEntryData ? Z_BLOCK : Z_NO_FLUSH;
  for (;;) {
    stream_.next_out = buffer_.data() + used_;
    stream_.avail_out = static_cast<uInt>(buffer_.size() - used_);
    const int status = inflate(&stream_, flush);
    used_ = buffer_.size() - stream_.avail_out;
    if (status == Z_NEED_DICT || (status < 0 && status != Z_BUF_ERROR)) return Result::kFailed;
    const bool full = stream_.avail_out == 0;
    if (full && !Flush(output)) return Result::kFailed;
    if (status == Z_STREAM_END || AtEntryDataEnd()) return Result::kEnded;
    if (!full && stream_.avail_in == 0) return Result::kNeedInput;
    // No progress with both input and room left: the data is unusable.
    if (status == Z_BUF_ERROR && !full) return Result::kFailed;
  }
}

bool Inflater::Flush(DecodedOutput& output) {
  const bool ok = output.Put(buffer_.data(), used_);
  used_ = 0;
  return ok;
}

}  // namespace zip
