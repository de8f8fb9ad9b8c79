// The CRC-32 and SHA-256 of the install's files, which tell whether an
// entry of a new release is already there. Reading every installed file at
// every run would cost more than the update saves: the values are kept in
// the update area's "estado/somas" with each file's size and last-write
// time, and computed again only for a file whose size or time changed.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "platform/crypto.h"

namespace app {

struct FileDigest {
  std::uint64_t size = 0;
  std::time_t modified = 0;
  std::uint32_t crc32 = 0;
  plat::Sha256Digest sha256{};

  bool operator==(const FileDigest&) const = default;
};

class InstalledDigests {
 public:
  // Reads the cache at `cachePath` (a missing or damaged one is empty).
  explicit InstalledDigests(std::string cachePath);

  // The values of the install's file `relative` ("/" between components),
  // from the cache when its size and last-write time are those recorded,
  // else computed from the file; empty when it is no file or can't be read.
  std::optional<FileDigest> Of(const std::string& relative);
  // Writes the values used since the cache was read (the others are of
  // files no release has any more); a failure only costs the next run time.
  void Save() const;

 private:
  std::string cachePath_;
  std::map<std::string, FileDigest> cached_;
  std::map<std::string, FileDigest> used_;
};

// The cache's text, and back (lines that don't parse are left out).
std::string DigestCacheText(const std::map<std::string, FileDigest>& digests);
std::map<std::string, FileDigest> ParseDigestCache(const std::string& text);

}  // namespace app
