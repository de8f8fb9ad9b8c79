#include "app/installed_digests.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <utility>
#include <vector>

#include "app/install_names.h"
#include "app/release_manifest.h"
#include "platform/byte_text.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "zip/crc32.h"

namespace app {

namespace {

constexpr std::int64_t kLongestCache = 64 * 1024 * 1024;
constexpr std::size_t kHashBlock = 1024 * 1024;
// The coarsest last-write time of the file systems an install may be on
// (FAT's two seconds).
constexpr std::time_t kDateGranularity = 2;

std::optional<FileDigest> Compute(const std::string& path, std::uint64_t size, std::time_t modified) {
  try {
    plat::TFileStream file(path, plat::fmOpenRead | plat::fmShareDenyNone);
    std::vector<char> block(kHashBlock);
    plat::TSha256 sha;
    std::uint32_t crc = zip::kCrc32Initial;
    std::uint64_t total = 0;
    for (;;) {
      const std::int64_t n = file.Read(block.data(), static_cast<std::int64_t>(block.size()));
      if (n <= 0) break;
      crc = zip::Crc32Update(crc, block.data(), static_cast<std::size_t>(n));
      sha.Update(block.data(), static_cast<std::size_t>(n));
      total += static_cast<std::uint64_t>(n);
    }
    // A file that changed while it was read is not described by either value.
    if (total != size) return std::nullopt;
    return FileDigest{size, modified, crc ^ zip::kCrc32FinalXor, sha.Final()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

InstalledDigests::InstalledDigests(std::string cachePath) : cachePath_(std::move(cachePath)) {
  try {
    cached_ = ParseDigestCache(plat::ReadFileStart(cachePath_, kLongestCache));
  } catch (const std::exception&) {
    // No cache yet: every file is read once.
  }
}

std::optional<FileDigest> InstalledDigests::Of(const std::string& relative) {
  const std::string path = InInstall(relative);
  if (plat::KindOfEntry(path) != plat::EntryKind::File) return std::nullopt;
  const auto modified = plat::GetLastWriteTime(path);
  if (!modified) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(plat::FileSize(path));
  const auto known = cached_.find(relative);
  std::optional<FileDigest> digest;
  if (known != cached_.end() && known->second.size == size && known->second.modified == *modified)
    digest = known->second;
  else
    digest = Compute(path, size, *modified);
  if (digest) used_[relative] = *digest;
  return digest;
}

void InstalledDigests::Save() const {
  // A file whose date is this very moment may be written again within the
  // same second, with the same size, and keep its date: its values would
  // then be believed of other bytes. Such files are read again next time.
  const std::time_t settled = std::time(nullptr) - kDateGranularity;
  std::map<std::string, FileDigest> kept;
  for (const auto& [name, digest] : used_)
    if (digest.modified < settled) kept.emplace(name, digest);
  const std::string text = DigestCacheText(kept);
  try {
    plat::ForceDirectories(InInstall(kStateDirectory));
    plat::TFileStream(cachePath_, plat::fmCreate).WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const std::exception&) {
    // Without the cache the next run reads the files again.
  }
}

// One line per file: size, last-write time, CRC-32 and SHA-256 in hex, name.
std::string DigestCacheText(const std::map<std::string, FileDigest>& digests) {
  std::string text;
  for (const auto& [name, digest] : digests) {
    if (name.find('\n') != std::string::npos) continue;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(digest.crc32));
    text += std::to_string(digest.size) + " " + std::to_string(static_cast<long long>(digest.modified)) + " " + crc +
            " " + plat::HexOf(digest.sha256) + " " + name + "\n";
  }
  return text;
}

std::map<std::string, FileDigest> ParseDigestCache(const std::string& text) {
  std::map<std::string, FileDigest> digests;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    unsigned long long size = 0;
    long long modified = 0;
    std::string crc;
    std::string sha;
    if (!(fields >> size >> modified >> crc >> sha) || fields.get() != ' ' || crc.size() != 8) continue;
    std::string name;
    std::getline(fields, name);
    const auto digest = DigestFromHex(sha);
    char* end = nullptr;
    const unsigned long value = std::strtoul(crc.c_str(), &end, 16);
    if (!digest || name.empty() || *end != '\0') continue;
    digests[name] = FileDigest{size, static_cast<std::time_t>(modified), static_cast<std::uint32_t>(value), *digest};
  }
  return digests;
}

}  // namespace app
