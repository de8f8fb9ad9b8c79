// What decoding an entry's data asks of its caller: the stored bytes, a place
// for the decoded ones, progress reporting and the password prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zip {

class DecodeHost {
 public:
  virtual ~DecodeHost() = default;
  // Reads the entry's stored bytes in order, continuing into the next volume
  // where one ends; fewer than `length` only when the data runs out.
  virtual std::size_t ReadStored(std::uint8_t* buffer, std::size_t length) = 0;
  // Writes decoded bytes; returns how many the output took.
  virtual std::size_t WriteDecoded(const std::uint8_t* data, std::size_t length) = 0;
  // Reports that `consumed` stored bytes are done; true when the run is cancelled.
  virtual bool ReportProgress(std::uint64_t consumed) = 0;
  // Asks for another password after `password` failed its check; false when
  // the user skips the entry.
  virtual bool RequestPassword(std::string& password) = 0;
  virtual std::uint64_t AvailableMemory() = 0;
};

}  // namespace zip
