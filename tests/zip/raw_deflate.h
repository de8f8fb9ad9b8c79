// Raw deflate data, as zip entries hold it, made with zlib for the tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zip::test {

// Deflates what `produce` hands out (it fills the buffer and returns the
// number of bytes, 0 at the end).
inline std::vector<std::uint8_t> RawDeflate(const std::function<std::size_t(std::vector<std::uint8_t>&)>& produce,
                                            int level = Z_DEFAULT_COMPRESSION) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> in(1 << 20);
  std::vector<std::uint8_t> piece(1 << 16);
  for (bool more = true; more;) {
    const std::size_t n = produce(in);
    more = n > 0;
    stream.next_in = in.data();
    stream.avail_in = static_cast<uInt>(n);
    do {
      stream.next_out = piece.data();
      stream.avail_out = static_cast<uInt>(piece.size());
      deflate(&stream, more ? Z_NO_FLUSH : Z_FINISH);
      out.insert(out.end(), piece.data(), piece.data() + piece.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

inline std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& data, int level = Z_DEFAULT_COMPRESSION) {
  bool given = false;
  return RawDeflate(
      [&](std::vector<std::uint8_t>& buffer) -> std::size_t {
        if (given) return 0;
        given = true;
        buffer = data;
        return data.size();
      },
      level);
}

inline std::uint32_t ZlibCrc(const std::vector<std::uint8_t>& data) {
  return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace zip::test
