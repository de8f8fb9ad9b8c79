// Hashing and signatures from the system's own libraries (libcrypto on
// POSIX, CNG on Windows): SHA-256 over a stream of bytes, and ECDSA over the
// P-256 curve with raw keys and raw r||s signatures. Nothing here is
// cryptography of our own: only the fixed byte layouts around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/exception.h"

namespace plat {

// A service of the system's crypto library that failed (not a signature
// that does not verify: that is a plain false).
class ECryptoError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "ECryptoError"; }
};

constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// SHA-256 of everything given to Update, in pieces of any size.
class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest; the hash then starts over, empty.
  Sha256Digest Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Sha256Digest Sha256Of(const std::string& bytes);
class TStream;
// Feeds `limit` bytes of a stream from byte `from` on to `hash` (up to its
// end when `limit` is negative), read in large blocks; returns how many
// there were. Raises what the stream's reads raise.
std::int64_t HashStream(TSha256& hash, TStream& stream, std::int64_t from = 0, std::int64_t limit = -1);
// The same of a file. Throws EFOpenError or EReadError (file_stream.h)
// when it cannot be read.
std::int64_t HashFile(TSha256& hash, const std::string& path, std::int64_t from = 0, std::int64_t limit = -1);
Sha256Digest Sha256OfFile(const std::string& path);

// A P-256 public key as its uncompressed point: 0x04, X, Y (big-endian).
constexpr std::size_t kP256ScalarSize = 32;
constexpr std::size_t kP256PointSize = 1 + 2 * kP256ScalarSize;
constexpr std::uint8_t kUncompressedPoint = 0x04;
using P256PublicKey = std::array<std::uint8_t, kP256PointSize>;
// r and s, 32 bytes each, big-endian.
using P256Signature = std::array<std::uint8_t, 2 * kP256ScalarSize>;

struct P256KeyPair {
  std::array<std::uint8_t, kP256ScalarSize> privateScalar{};
  P256PublicKey publicKey{};
};

// Whether `signature` is the key's ECDSA signature of `digest`. A key that
// is not a point of the curve verifies nothing.
bool VerifyP256(const P256PublicKey& key, const Sha256Digest& digest, const P256Signature& signature);
// Signs `digest` (a fresh random nonce each time). Throws ECryptoError.
P256Signature SignP256(const P256KeyPair& key, const Sha256Digest& digest);
// A new key pair from the system's random source. Throws ECryptoError.
P256KeyPair GenerateP256KeyPair();

}  // namespace plat
