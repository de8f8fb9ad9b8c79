// SHA-256 and ECDSA P-256 through OpenSSL's libcrypto (EVP interfaces):
// raw keys become EVP keys through their parameters, raw r||s signatures
// become the DER sequence libcrypto signs and verifies.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

#include "platform/crypto.h"

namespace plat {

namespace {

constexpr const char* kCurveName = "prime256v1";

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

[[noreturn]] void Fail(const char* what) { throw ECryptoError(std::string("libcrypto: ") + what + " failed"); }

// An EVP key from the raw point and, for signing, the private scalar;
// none when libcrypto refuses them (a point off the curve).
Key MakeKey(const P256PublicKey& point, const std::uint8_t* scalar) {
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  Number secret(scalar ? BN_bin2bn(scalar, kP256ScalarSize, nullptr) : nullptr);
  if (!builder || (scalar && !secret) ||
      !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurveName, 0) ||
      !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) ||
      (secret && !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, secret.get())))
    Fail("building key parameters");
  Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0) Fail("importing a key");
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, scalar ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  // fromdata does not check the point: the key's own check does.
  Key made(key);
  KeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, made.get(), nullptr));
  if (!check || EVP_PKEY_public_check(check.get()) <= 0) return nullptr;
  return made;
}

std::vector<std::uint8_t> ToDer(const P256Signature& raw) {
  Signature sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw.data(), kP256ScalarSize, nullptr);
  BIGNUM* s = BN_bin2bn(raw.data() + kP256ScalarSize, kP256ScalarSize, nullptr);
  if (!sig || !r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
    BN_free(r);
    BN_free(s);
    Fail("encoding a signature");
  }
  const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (size <= 0) Fail("encoding a signature");
  std::vector<std::uint8_t> der(static_cast<std::size_t>(size));
  std::uint8_t* out = der.data();
  i2d_ECDSA_SIG(sig.get(), &out);
  return der;
}

}  // namespace

struct TSha256::State {
  MdContext context{EVP_MD_CTX_new()};
};

TSha256::TSha256() : state_(std::make_unique<State>()) {
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1)
    Fail("SHA-256 initialisation");
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(state_->context.get(), data, size) != 1) Fail("SHA-256");
}

Sha256Digest TSha256::Final() {
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &size) != 1 || size != digest.size() ||
      EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1)
    Fail("SHA-256");
  return digest;
}

bool VerifyP256(const P256PublicKey& point, const Sha256Digest& digest, const P256Signature& signature) {
  const Key key = MakeKey(point, nullptr);
  if (!key) return false;
  const std::vector<std::uint8_t> der = ToDer(signature);
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!context || EVP_PKEY_verify_init(context.get()) <= 0) Fail("starting a verification");
  return EVP_PKEY_verify(context.get(), der.data(), der.size(), digest.data(), digest.size()) == 1;
}

P256Signature SignP256(const P256KeyPair& pair, const Sha256Digest& digest) {
  const Key key = MakeKey(pair.publicKey, pair.privateScalar.data());
  if (!key) throw ECryptoError("the private key does not belong to a point of the P-256 curve");
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  std::size_t size = 0;
  if (!context || EVP_PKEY_sign_init(context.get()) <= 0 ||
      EVP_PKEY_sign(context.get(), nullptr, &size, digest.data(), digest.size()) <= 0)
    Fail("starting a signature");
  std::vector<std::uint8_t> der(size);
  if (EVP_PKEY_sign(context.get(), der.data(), &size, digest.data(), digest.size()) <= 0) Fail("signing");
  const std::uint8_t* in = der.data();
  Signature sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(size)));
  P256Signature raw{};
  if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), kP256ScalarSize) < 0 ||
      BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + kP256ScalarSize, kP256ScalarSize) < 0)
    Fail("decoding a signature");
  return raw;
}

P256KeyPair GenerateP256KeyPair() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("key generation");
  P256KeyPair pair;
  BIGNUM* secret = nullptr;
  std::size_t pointSize = 0;
  if (!EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &secret)) Fail("reading a new key");
  const Number owned(secret);
  if (BN_bn2binpad(secret, pair.privateScalar.data(), kP256ScalarSize) < 0 ||
      !EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pair.publicKey.data(),
                                       pair.publicKey.size(), &pointSize) ||
      pointSize != pair.publicKey.size() || pair.publicKey[0] != kUncompressedPoint)
    Fail("reading a new key");
  return pair;
}

}  // namespace plat
