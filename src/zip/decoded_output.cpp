/*
 * Sends decoded bytes through the CRC-32 and on to the host's output, never past the declared
 * size.
 */
#include "zip/decoded_output.h"

#include <algorithm>

#include "zip/output_estimate.h"

namespace zip {

bool DecodedOutput::Put(const std::uint8_t* data, std::size_t length) {
  // Room is 0 once written_ reaches declared_; with 100 declared, 90 written and 30 offered, 10
  // are written and Put returns false.
  const std::uint64_t room = declared_ - std::min(written_, declared_);
  const std::size_t accepted = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
  // Pieces small enough to stay in the cache between checksum and write.
  for (std::size_t done = 0; done < accepted;) {
    const std::size_t piece = std::min(accepted - done, kMaxOutputBuffer);
    crc_ = Crc32Update(crc_, data + done, piece);
    const std::size_t taken = host_.WriteDecoded(data + done, piece);
    written_ += taken;
    done += taken;
    if (taken < piece) return false;
  }
  return accepted == length;
}

}  // namespace zip
