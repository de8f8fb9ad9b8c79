// SHA-256 and ECDSA P-256 through CNG (bcrypt.dll): raw keys travel as the
// ECC key blobs (a header, X, Y and, for signing, d), signatures as the raw
// r||s that CNG signs and verifies.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/crypto.h"

namespace plat {

namespace {

// Follows the NT_SUCCESS rule: success and informational codes are non-negative, while warnings
// and errors have the sign bit set.
bool Ok(NTSTATUS status) { return status >= 0; }

// The 16-byte buffer holds "0x", eight hex digits and the terminator, giving messages like "CNG:
// SHA-256 failed (0x…)".
[[noreturn]] void Fail(const char* what, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw ECryptoError(std::string("CNG: ") + what + " failed (" + code + ")");
}

// The constructor throws when the provider cannot be opened, so any Algorithm that exists holds an
// open provider, and the destructor closes it without checking. Copying is deleted so the provider
// is closed only once.
class Algorithm {
 public:
  explicit Algorithm(const wchar_t* name) {
    const NTSTATUS status = BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0);
    if (!Ok(status)) Fail("opening an algorithm provider", status);
  }
  ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// out() passes the handle's address to the CNG call that fills it; a failed import or generation
// leaves it null, and the destructor then has nothing to destroy.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (handle_) BCryptDestroyKey(handle_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  BCRYPT_KEY_HANDLE* out() { return &handle_; }
  BCRYPT_KEY_HANDLE get() const { return handle_; }

 private:
  BCRYPT_KEY_HANDLE handle_ = nullptr;
};

// The blob: its header, then X and Y (and d for a private key).
std::vector<std::uint8_t> KeyBlob(ULONG magic, const P256PublicKey& point, const std::uint8_t* scalar) {
  // Skipping the point's first byte drops its uncompressed-format marker, leaving X then Y for the
  // blob. A null scalar makes a public blob; otherwise d follows Y.
  BCRYPT_ECCKEY_BLOB header{magic, kP256ScalarSize};
  std::vector<std::uint8_t> blob(sizeof header + 2 * kP256ScalarSize + (scalar ? kP256ScalarSize : 0));
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, point.data() + 1, 2 * kP256ScalarSize);
  if (scalar) std::memcpy(blob.data() + sizeof header + 2 * kP256ScalarSize, scalar, kP256ScalarSize);
  return blob;
}

// The CNG input parameters are non-const PUCHAR, so the const is cast away to pass read-only
// buffers.
PUCHAR Bytes(const void* data) { return static_cast<PUCHAR>(const_cast<void*>(data)); }

}  // namespace

// The ~State body destroys the hash before the algorithm member is destroyed, so the provider
// outlives every hash made from it.
struct TSha256::State {
  Algorithm algorithm{BCRYPT_SHA256_ALGORITHM};
  BCRYPT_HASH_HANDLE hash = nullptr;

  void Start() {
    const NTSTATUS status = BCryptCreateHash(algorithm.get(), &hash, nullptr, 0, nullptr, 0, 0);
    if (!Ok(status)) Fail("creating a SHA-256 hash", status);
  }
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
};

// A hash is started at once, so Update can be called right after construction.
TSha256::TSha256() : state_(std::make_unique<State>()) { state_->Start(); }

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, std::size_t size) {
  // BCryptHashData takes at most 4 GiB at a time.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // Input is fed in 1 GiB pieces, so 3 GiB takes three calls and the ULONG length never
    // overflows.
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    const NTSTATUS status = BCryptHashData(state_->hash, Bytes(bytes), piece, 0);
    if (!Ok(status)) Fail("SHA-256", status);
    bytes += piece;
    size -= piece;
  }
}

// A finished CNG hash cannot take more data, so it is destroyed and a fresh one started, ready for
// the next message. The handle is nulled first so that, if Start throws, the destructor does not
// destroy it twice.
Sha256Digest TSha256::Final() {
  Sha256Digest digest{};
  const NTSTATUS status = BCryptFinishHash(state_->hash, digest.data(), digest.size(), 0);
  if (!Ok(status)) Fail("SHA-256", status);
  BCryptDestroyHash(state_->hash);
  state_->hash = nullptr;
  state_->Start();
  return digest;
}

bool VerifyP256(const P256PublicKey& point, const Sha256Digest& digest, const P256Signature& signature) {
  // Any first byte other than the uncompressed marker is rejected without calling CNG.
  if (point[0] != kUncompressedPoint) return false;
  Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  std::vector<std::uint8_t> blob = KeyBlob(BCRYPT_ECDSA_PUBLIC_P256_MAGIC, point, nullptr);
  KeyHandle key;
  // A point off the curve is refused here.
  if (!Ok(BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.out(), blob.data(),
                              static_cast<ULONG>(blob.size()), 0)))
    return false;
  // A bad signature gives false, as a bad key does; no padding information is passed for ECDSA.
  return Ok(BCryptVerifySignature(key.get(), nullptr, Bytes(digest.data()), digest.size(), Bytes(signature.data()),
                                  signature.size(), 0));
}

P256Signature SignP256(const P256KeyPair& pair, const Sha256Digest& digest) {
  Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  std::vector<std::uint8_t> blob =
      KeyBlob(BCRYPT_ECDSA_PRIVATE_P256_MAGIC, pair.publicKey, pair.privateScalar.data());
  KeyHandle key;
  NTSTATUS status = BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, key.out(), blob.data(),
                                        static_cast<ULONG>(blob.size()), 0);
  if (!Ok(status)) throw ECryptoError("the private key does not belong to a point of the P-256 curve");
  P256Signature signature{};
  ULONG size = 0;
  status = BCryptSignHash(key.get(), nullptr, Bytes(digest.data()), digest.size(), signature.data(),
                          signature.size(), &size, 0);
  // The buffer must be filled exactly with r followed by s.
  if (!Ok(status) || size != signature.size()) Fail("signing", status);
  return signature;
}

P256KeyPair GenerateP256KeyPair() {
  Algorithm algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  KeyHandle key;
  NTSTATUS status = BCryptGenerateKeyPair(algorithm.get(), key.out(), 256, 0);
  // A generated key must be finalized before it can be exported.
  if (Ok(status)) status = BCryptFinalizeKeyPair(key.get(), 0);
  if (!Ok(status)) Fail("key generation", status);
  // Sized for the private blob: the header, then X, Y and d.
  std::vector<std::uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * kP256ScalarSize);
  ULONG size = 0;
  status = BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), static_cast<ULONG>(blob.size()),
                           &size, 0);
  if (!Ok(status) || size != blob.size()) Fail("exporting a new key", status);
  P256KeyPair pair;
  // Past the header, X and Y are copied behind the format byte into the public key, and d into the
  // private scalar.
  const std::uint8_t* at = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  pair.publicKey[0] = kUncompressedPoint;
  std::memcpy(pair.publicKey.data() + 1, at, 2 * kP256ScalarSize);
  std::memcpy(pair.privateScalar.data(), at + 2 * kP256ScalarSize, kP256ScalarSize);
  return pair;
}

}  // namespace plat
