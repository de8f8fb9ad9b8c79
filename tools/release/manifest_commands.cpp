// release sign and release verify: the manifest beside an archive, written
// from the archive itself, and checked as the updater checks it.
#include <cstdio>
#include <ctime>

#include "app/release_contents.h"
#include "app/release_manifest.h"
#include "commands.h"
#include "platform/byte_text.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/key_files.h"

namespace release {

namespace {

constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Where the archive is extracted while it is described.
std::string WorkDirectory(const std::string& archivePath) { return archivePath + ".conteudo"; }

void RequireArchive(const std::string& archivePath) {
  if (!plat::FileExists(archivePath)) throw ToolError(archivePath + " does not exist");
}

}  // namespace

std::string FileDifference(const app::ReleaseManifest& listed, const std::string& archivePath) {
  const std::string name = plat::ExtractFileName(archivePath);
  const auto size = static_cast<std::uint64_t>(plat::FileSize(archivePath));
  if (listed.archive != name) return "the manifest is for \"" + listed.archive + "\", not \"" + name + "\"";
  if (listed.size != size)
    return "the archive has " + std::to_string(size) + " bytes, the manifest says " + std::to_string(listed.size);
  const plat::Sha256Digest digest = plat::Sha256OfFile(archivePath);
  if (listed.sha256 != digest)
    return "the archive's SHA-256 is " + plat::HexOf(digest) + ", the manifest says " + plat::HexOf(listed.sha256);
  return {};
}

namespace {

// Why the archive's contents are not what `listed` says; empty when they are.
std::string ContentDifference(const app::ReleaseManifest& listed, const app::ReleaseManifest& actual) {
  if (listed.directory != actual.directory) return "the central directory differs from the manifest's";
  return app::CompareContents(listed.files, actual.files);
}

}  // namespace

int Sign(const std::string& keyPath, long long version, int expiryDays, const std::string& archivePath) {
  const plat::P256KeyPair key = plat::ParsePrivateKey(ReadSmallFile(keyPath, kMaxKeyFileBytes));
  RequireArchive(archivePath);
  app::ReleaseManifest manifest = app::DescribeArchive(archivePath, WorkDirectory(archivePath));
  manifest.version = version;
  manifest.expires = std::time(nullptr) + expiryDays * kSecondsPerDay;
  const std::string text = app::SignManifest(manifest, key);
  if (text.size() > app::kMaxManifestBytes)
    throw ToolError("the manifest would have " + std::to_string(text.size()) + " bytes, more than the updater reads");
  const std::string path = app::ManifestPathFor(archivePath);
  plat::TFileStream(path, plat::fmCreate).WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  std::printf("%s: version %lld, %zu names, signed by key %s, valid until %s\n", path.c_str(), version,
              manifest.files.size(), app::KeyId(key.publicKey).c_str(), app::FormatUtc(manifest.expires).c_str());
  return kExitSuccess;
}

int Verify(const std::string& keysPath, const std::string& archivePath) {
  const std::vector<plat::P256PublicKey> keys = plat::ParsePublicKeys(ReadSmallFile(keysPath, kMaxKeyFileBytes));
  RequireArchive(archivePath);
  const std::string manifestPath = app::ManifestPathFor(archivePath);
  const app::SignedManifest manifest = app::ParseManifest(ReadSmallFile(manifestPath, app::kMaxManifestBytes));
  app::CheckSignature(manifest, keys);
  if (manifest.manifest.expires < std::time(nullptr))
    throw ToolError(manifestPath + " expired at " + app::FormatUtc(manifest.manifest.expires));
  std::string difference = FileDifference(manifest.manifest, archivePath);
  if (difference.empty())
    difference = ContentDifference(manifest.manifest, app::DescribeArchive(archivePath, WorkDirectory(archivePath)));
  if (!difference.empty()) throw ToolError(archivePath + ": " + difference);
  std::printf("%s: good, version %lld, signed by key %s, valid until %s\n", archivePath.c_str(),
              static_cast<long long>(manifest.manifest.version), manifest.keyId.c_str(),
              app::FormatUtc(manifest.manifest.expires).c_str());
  return kExitSuccess;
}

}  // namespace release
