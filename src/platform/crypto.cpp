// What every platform's crypto shares: hashing whole strings and files.
#include "platform/crypto.h"

#include <algorithm>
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

std::int64_t HashStream(TSha256& hash, TStream& stream, std::int64_t from, std::int64_t limit) {
  stream.Seek(from, SeekOrigin::Begin);
  std::vector<char> block(kFileBlockSize);
  std::int64_t hashed = 0;
  while (limit < 0 || hashed < limit) {
    const std::int64_t want = static_cast<std::int64_t>(block.size());
    const std::int64_t n = stream.Read(block.data(), limit < 0 ? want : std::min(want, limit - hashed));
    if (n <= 0) break;
    hash.Update(block.data(), static_cast<std::size_t>(n));
    hashed += n;
  }
  return hashed;
}

std::int64_t HashFile(TSha256& hash, const std::string& path, std::int64_t from, std::int64_t limit) {
  // Another program or stream (a download, an archiver) may hold the file.
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  return HashStream(hash, file, from, limit);
}

Sha256Digest Sha256OfFile(const std::string& path) {
  TSha256 hash;
  HashFile(hash, path);
  return hash.Final();
}

}  // namespace plat
