// What every platform's crypto shares: hashing whole strings and files.
#include "platform/crypto.h"

#include <vector>

#include "platform/file_stream.h"

namespace plat {

namespace {

constexpr std::size_t kFileBlockSize = 1024 * 1024;

}  // namespace

Sha256Digest Sha256Of(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Final();
}

Sha256Digest Sha256OfFile(const std::string& path) {
  TFileStream file(path, fmOpenRead | fmShareDenyWrite);
  std::vector<char> block(kFileBlockSize);
  TSha256 hash;
  for (;;) {
    const std::int64_t n = file.Read(block.data(), static_cast<std::int64_t>(block.size()));
    if (n <= 0) break;
    hash.Update(block.data(), static_cast<std::size_t>(n));
  }
  return hash.Final();
}

}  // namespace plat
