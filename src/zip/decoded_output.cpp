#include "zip/decoded_output.h"

#include <algorithm>

namespace zip {

bool DecodedOutput::Put(const std::uint8_t* data, std::size_t length) {
  const std::uint64_t room = declared_ - std::min(written_, declared_);
  const std::size_t accepted = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
  crc_ = Crc32Update(crc_, data, accepted);
  const std::size_t taken = accepted == 0 ? 0 : host_.WriteDecoded(data, accepted);
  written_ += taken;
  return taken == length;
}

}  // namespace zip
