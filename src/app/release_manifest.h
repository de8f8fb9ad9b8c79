// The signed manifest that sits beside a release archive on the server
// (Bremtalor.manifest beside Bremtalor.zip): UTF-8, one "name: value" per
// line, LF line ends, in this order:
//
//   format: 1
//   version: <release number, positive, growing with every release>
//   expires: <UTC, YYYY-MM-DDTHH:MM:SSZ>
//   archive: <the archive's file name>
//   size: <the archive's bytes>
//   sha256: <hex SHA-256 of the archive>
//   directory: <hex SHA-256 from the start of the central directory to the end>
//   file: <hex SHA-256 of the content> <size> <name>     one per file and directory
//   signature: <key id> <base64 of r||s>
//
// The signature is ECDSA P-256 with SHA-256 over every byte before its line
// (what `openssl dgst -sha256 -sign` makes, with r and s as 32-byte numbers);
// the key id is the first 8 bytes of the SHA-256 of the key's uncompressed
// point, in hex. A directory's name ends in "/", its size is 0 and its hash
// that of nothing. Names not listed here are refused, and so is a manifest
// of more than kMaxManifestBytes.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/exception.h"

namespace app {

constexpr std::size_t kMaxManifestBytes = 4 * 1024 * 1024;
constexpr const char* kManifestExtension = ".manifest";
constexpr int kManifestFormat = 1;

// A manifest that cannot be read, or that does not verify; the text says why.
class EManifestError : public plat::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EManifestError"; }
};

struct ManifestFile {
  plat::Sha256Digest sha256{};
  std::uint64_t size = 0;
  std::string name;  // "/" between components; a directory's ends in "/"

  bool operator==(const ManifestFile&) const = default;
};

struct ReleaseManifest {
  std::int64_t version = 0;
  std::time_t expires = 0;
  std::string archive;
  std::uint64_t size = 0;
  plat::Sha256Digest sha256{};
  plat::Sha256Digest directory{};
  std::vector<ManifestFile> files;

  bool operator==(const ReleaseManifest&) const = default;
};

struct SignedManifest {
  ReleaseManifest manifest;
  std::string signedBytes;  // every byte before the signature line
  std::string keyId;
  plat::P256Signature signature{};
};

// Lower-case hexadecimal of exactly a SHA-256's length; empty otherwise.
std::optional<plat::Sha256Digest> DigestFromHex(const std::string& text);
// A relative name with "/" between non-empty components, none "." or "..",
// no backslash; a directory's ends in "/".
bool IsPlainName(const std::string& name);

// The manifest's path beside an archive's: the same directory, the
// archive's base name, ".manifest".
std::string ManifestPathFor(const std::string& archivePath);

// Reads every line, strictly. Throws EManifestError.
SignedManifest ParseManifest(const std::string& text);
// The lines before the signature, as the maker signs them.
std::string ManifestBody(const ReleaseManifest& manifest);
// The whole text: the body and its signature line.
std::string SignManifest(const ReleaseManifest& manifest, const plat::P256KeyPair& key);

std::string KeyId(const plat::P256PublicKey& key);
// The signature was made by one of the trusted keys. Throws EManifestError
// naming the key id when no trusted key has it or the signature is wrong.
void CheckSignature(const SignedManifest& manifest, const std::vector<plat::P256PublicKey>& trusted);

// "YYYY-MM-DDTHH:MM:SSZ", and back (nullopt-like: false for anything else).
std::string FormatUtc(std::time_t when);
bool ParseUtc(const std::string& text, std::time_t& when);

}  // namespace app
