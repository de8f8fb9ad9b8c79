// zlib's inflate behind the Inflater interface.
#include <zlib.h>

#include "zip/inflater_engines.h"

namespace zip {

namespace {

// A zlib header for deflate with a 32 KiB window and no dictionary: with it
// in front, entry data decodes through zlib's own stream format.
constexpr std::uint8_t kSyntheticHeader[2] = {0x78, 0x01};

// Bits of z_stream::data_type after a Z_BLOCK call.
constexpr int kInLastBlock = 64;
constexpr int kAtBlockBoundary = 128;

class ZlibInflater : public Inflater {
 public:
  ZlibInflater(Framing framing, std::size_t bufferSize) : Inflater(bufferSize), framing_(framing) {}
  ~ZlibInflater() override {
    if (ready_) inflateEnd(&stream_);
  }

  bool Start() {
    ready_ = inflateInit(&stream_) == Z_OK;
    if (!ready_ || framing_ != Framing::kEntryData) return ready_;
    std::uint8_t scratch[1];
    stream_.next_in = const_cast<Bytef*>(kSyntheticHeader);
    stream_.avail_in = sizeof kSyntheticHeader;
    stream_.next_out = scratch;
    stream_.avail_out = sizeof scratch;
    if (inflate(&stream_, Z_BLOCK) != Z_OK || stream_.avail_in != 0) return false;
    // The header asks for an Adler-32 of the output, whose trailer never
    // comes; the entry's CRC-32 checks the data instead.
    inflateValidate(&stream_, 0);
    return true;
  }

 protected:
  void SetInput(const std::uint8_t* data, std::size_t length) override {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(length);
  }

  std::size_t InputLeft() const override { return stream_.avail_in; }

  Step Decode(std::uint8_t* out, std::size_t room, std::size_t& produced) override {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(room);
    // Entry data stops at each block boundary so that its end is seen before
    // zlib would take the following bytes for a trailer.
    const int status = inflate(&stream_, framing_ == Framing::kEntryData ? Z_BLOCK : Z_NO_FLUSH);
    produced = room - stream_.avail_out;
    if (status == Z_NEED_DICT || (status < 0 && status != Z_BUF_ERROR)) return Step::kFailed;
    if (status == Z_STREAM_END || AtEntryDataEnd()) return Step::kEnded;
    return status == Z_BUF_ERROR ? Step::kStuck : Step::kProgress;
  }

 private:
  bool AtEntryDataEnd() const {
    const int done = kInLastBlock | kAtBlockBoundary;
    return framing_ == Framing::kEntryData && (stream_.data_type & done) == done;
  }

  Framing framing_;
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater(Inflater::Framing framing, std::size_t bufferSize) {
  auto inflater = std::make_unique<ZlibInflater>(framing, bufferSize);
  if (!inflater->Start()) return nullptr;
  return inflater;
}

}  // namespace zip
