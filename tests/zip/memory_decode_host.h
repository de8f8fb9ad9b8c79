// A DecodeHost over bytes in memory that records what the decoder did.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "zip/decode_host.h"

namespace zip::test {

// Serves stored_ front to back, with a short read at the end, and logs each requested length in
// reads. Decoded output is capped at writeLimit bytes in total, to act like a full disk. Password
// answers are handed out in order, and cancellation is triggered at a chosen progress report.
class MemoryDecodeHost : public DecodeHost {
 public:
  explicit MemoryDecodeHost(std::vector<std::uint8_t> stored) : stored_(std::move(stored)) {}

  std::size_t ReadStored(std::uint8_t* buffer, std::size_t length) override {
    // position_ never passes stored_.size(), so the subtraction cannot wrap.
    const std::size_t n = std::min(length, stored_.size() - position_);
    std::memcpy(buffer, stored_.data() + position_, n);
    position_ += n;
    reads.push_back(length);
    return n;
  }
  std::size_t WriteDecoded(const std::uint8_t* data, std::size_t length) override {
    // The inner min keeps the subtraction from wrapping. For example, with writeLimit 10, 8 bytes
    // already kept and length 5, only 2 bytes are accepted, yet largestWrite still records 5.
    const std::size_t n = std::min(length, writeLimit - std::min(writeLimit, decoded.size()));
    if (keepDecoded) decoded.insert(decoded.end(), data, data + n);
    totalWritten += n;
    largestWrite = std::max(largestWrite, length);
    return n;
  }
  bool ReportProgress(std::uint64_t consumed) override {
    progress.push_back(consumed);
    // With cancelAtReport 2, the third report makes progress.size() 3, which is greater than 2, so
    // that report returns true.
    return cancelAtReport >= 0 && progress.size() > static_cast<std::size_t>(cancelAtReport);
  }
  // Every prompt is counted, even when no answer is queued and false is returned.
  bool RequestPassword(std::string& password) override {
    ++passwordRequests;
    if (passwords.empty()) return false;
    password = passwords.front();
    passwords.pop_front();
    return true;
  }
  std::uint64_t AvailableMemory() override { return memory; }

  std::vector<std::uint8_t> decoded;
  std::vector<std::size_t> reads;
  std::vector<std::uint64_t> progress;
  std::deque<std::string> passwords;  // answers to the password prompt; empty: skip
  int passwordRequests = 0;
  int cancelAtReport = -1;            // cancel on this report (0-based); -1: never
  std::size_t largestWrite = 0;
  std::uint64_t totalWritten = 0;
  bool keepDecoded = true;
  std::size_t writeLimit = SIZE_MAX;  // a full disk
  // 8 GiB.
  std::uint64_t memory = std::uint64_t{8} << 30;

 private:
  std::vector<std::uint8_t> stored_;
  std::size_t position_ = 0;
};

}  // namespace zip::test
