// Reads an entry's stored bytes without ever passing its compressed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/decode_host.h"

namespace zip {

class StoredReader {
 public:
  StoredReader(DecodeHost& host, std::uint64_t size) : host_(host), size_(size) {}

  // Reads exactly `length` bytes; false when they are not all there.
  bool Read(std::uint8_t* buffer, std::size_t length) {
    if (length > Remaining()) return false;
    const std::size_t got = host_.ReadStored(buffer, length);
    consumed_ += got;
    return got == length;
  }

  std::uint64_t Consumed() const { return consumed_; }
  std::uint64_t Remaining() const { return size_ - consumed_; }

 private:
  DecodeHost& host_;
  std::uint64_t size_;
  std::uint64_t consumed_ = 0;
};

}  // namespace zip
