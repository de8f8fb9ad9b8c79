// SHA-256 and ECDSA P-256 of the platform (libcrypto on Linux, CNG on
// Windows, run under Wine there), the P-256 key files, base64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_text.h"
#include "platform/crypto.h"
#include "platform/key_files.h"

namespace {

// A test key pair made by `openssl genpkey -algorithm EC -pkeyopt
// ec_paramgen_curve:P-256`, in its PKCS #8 and SEC 1 ("-traditional") forms.
const char* const kPkcs8 =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgdtmU3S5ivcV5dSRH\n"
    "cv96AfZhnv4ArZl/Hn61xdec7cuhRANCAAR21UeuEbDaB3IDm+Q0EOSESHfwRRUI\n"
    "bYvnVTOZ/xrfUINVGGS/fz4XEQTjEstf8DWrZrSVhpHunWEQpOBE3UfF\n"
    "-----END PRIVATE KEY-----\n";
const char* const kSec1 =
    "-----BEGIN EC PRIVATE KEY-----\r\n"
    "MHcCAQEEIHbZlN0uYr3FeXUkR3L/egH2YZ7+AK2Zfx5+tcXXnO3LoAoGCCqGSM49\r\n"
    "AwEHoUQDQgAEdtVHrhGw2gdyA5vkNBDkhEh38EUVCG2L51Uzmf8a31CDVRhkv38+\r\n"
    "FxEE4xLLX/A1q2a0lYaR7p1hEKTgRN1HxQ==\r\n"
    "-----END EC PRIVATE KEY-----\r\n";
const char* const kPublic =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEdtVHrhGw2gdyA5vkNBDkhEh38EUV\n"
    "CG2L51Uzmf8a31CDVRhkv38+FxEE4xLLX/A1q2a0lYaR7p1hEKTgRN1HxQ==\n"
    "-----END PUBLIC KEY-----\n";
const char* const kP384Public =
    "-----BEGIN PUBLIC KEY-----\n"
    "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAECdNGQpLlySV7/PAyUGDNeflAtJE0vYiX\n"
    "7fMXCjUnsdwEpONsxnHWj7amQL73Z+kDiGQM1IeqOUZqUOwxV+dakPOEVwwUA/hs\n"
    "hcdfjBAJarZI2ATlHJ6bMZayAWOKBjm9\n"
    "-----END PUBLIC KEY-----\n";
// `openssl dgst -sha256 -sign` of kSignedText with that key, its DER
// sequence taken apart into r||s.
const char* const kSignedText = "manifest body\n";
const char* const kOpensslSignature =
    "90b1e66256abe759a44af2e11966bc5ad98a5118b883d87a20bbb2432c60de85"
    "71eda7fe2e56b4a0afbfd138f48cd70aca1ed2988511e8386afd8c47a6e07739";

plat::P256Signature SignatureFromHex(const std::string& hex) {
  plat::P256Signature signature{};
  for (std::size_t i = 0; i < signature.size(); ++i)
    signature[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return signature;
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(plat::HexOf(plat::Sha256Of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(plat::HexOf(plat::Sha256Of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million "a" in pieces of odd sizes; then the same object starts over.
  plat::TSha256 hash;
  const std::string piece(997, 'a');
  std::size_t fed = 0;
  while (fed < 1000000) {
    const std::size_t n = std::min(piece.size(), 1000000 - fed);
    hash.Update(piece.data(), n);
    fed += n;
  }
  EXPECT_EQ(plat::HexOf(hash.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  hash.Update("abc", 3);
  EXPECT_EQ(plat::HexOf(hash.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(P256, VerifiesWhatOpensslSignedAndNothingElse) {
  const plat::P256PublicKey key = plat::ParsePublicKeys(kPublic).at(0);
  const plat::Sha256Digest digest = plat::Sha256Of(kSignedText);
  const plat::P256Signature signature = SignatureFromHex(kOpensslSignature);
  EXPECT_TRUE(plat::VerifyP256(key, digest, signature));
  for (std::size_t bit : {0u, 100u, 511u}) {
    plat::P256Signature flipped = signature;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(plat::VerifyP256(key, digest, flipped)) << "bit " << bit;
  }
  EXPECT_FALSE(plat::VerifyP256(key, plat::Sha256Of("manifest body!\n"), signature));
  plat::P256PublicKey offCurve = key;
  offCurve[64] ^= 1;
  EXPECT_FALSE(plat::VerifyP256(offCurve, digest, signature));
  EXPECT_FALSE(plat::VerifyP256(key, digest, plat::P256Signature{}));
}

TEST(P256, SignsWithAKeyFromAFileAndWithANewKey) {
  for (const plat::P256KeyPair& pair : {plat::ParsePrivateKey(kPkcs8), plat::GenerateP256KeyPair()}) {
    const plat::Sha256Digest digest = plat::Sha256Of("release 7");
    const plat::P256Signature first = plat::SignP256(pair, digest);
    EXPECT_TRUE(plat::VerifyP256(pair.publicKey, digest, first));
    EXPECT_NE(first, plat::SignP256(pair, digest)) << "a fresh nonce for each signature";
    EXPECT_FALSE(plat::VerifyP256(pair.publicKey, plat::Sha256Of("release 8"), first));
  }
  EXPECT_NE(plat::GenerateP256KeyPair().publicKey, plat::GenerateP256KeyPair().publicKey);
}

TEST(KeyFiles, ReadsOpensslFilesAndWritesWhatOpensslWrites) {
  const plat::P256KeyPair pkcs8 = plat::ParsePrivateKey(kPkcs8);
  const plat::P256KeyPair sec1 = plat::ParsePrivateKey(kSec1);
  EXPECT_EQ(pkcs8.privateScalar, sec1.privateScalar);
  EXPECT_EQ(pkcs8.publicKey, sec1.publicKey);
  EXPECT_EQ(plat::ParsePublicKeys(kPublic), std::vector{pkcs8.publicKey});
  EXPECT_EQ(plat::PrivateKeyPem(pkcs8), kPkcs8);
  EXPECT_EQ(plat::PublicKeyPem(pkcs8.publicKey), kPublic);
  // Several keys in one file (a key being rotated), with text around them.
  const plat::P256KeyPair other = plat::GenerateP256KeyPair();
  const std::string both = "old key:\n" + std::string(kPublic) + "new key:\n" + plat::PublicKeyPem(other.publicKey);
  EXPECT_EQ(plat::ParsePublicKeys(both), (std::vector{pkcs8.publicKey, other.publicKey}));
}

TEST(KeyFiles, RefusesWhatIsNotAP256KeyOfTheRightKind) {
  const std::string publicText = kPublic;
  std::string damagedBase64 = publicText;
  damagedBase64[40] = '*';
  std::string shortKey = publicText;
  shortKey.erase(shortKey.find("==") - 4, 4);
  struct Case {
    const char* name;
    std::string text;
  } publicCases[] = {
      {"no block", "nothing here\n"},
      {"a private key among public ones", publicText + kPkcs8},
      {"a P-384 key", kP384Public},
      {"not base64", damagedBase64},
      {"cut short", shortKey},
      {"no end line", publicText.substr(0, publicText.find("-----END"))},
  };
  for (const Case& c : publicCases) EXPECT_THROW(plat::ParsePublicKeys(c.text), plat::EKeyFileError) << c.name;
  const Case privateCases[] = {
      {"a public key", publicText},
      {"two keys", std::string(kPkcs8) + kSec1},
      {"a PKCS #8 label on SEC 1 bytes",
       std::string(kSec1).replace(std::string(kSec1).find("EC PRIVATE"), 10, "PRIVATE")},
  };
  for (const Case& c : privateCases) EXPECT_THROW(plat::ParsePrivateKey(c.text), plat::EKeyFileError) << c.name;
}

TEST(Base64, EncodesAndDecodesStrictly) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(plat::Base64Encode(bytes, c.bytes.size()), c.text);
    const auto decoded = plat::Base64Decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
  }
  for (const char* bad : {"Zg=", "Zg==Zg==", "Zh==", "Z===", "Zm9v Yg==", "Zm9-", "=Zm9"})
    EXPECT_FALSE(plat::Base64Decode(bad)) << bad;
}

}  // namespace
