#include "platform/key_files.h"

#include <algorithm>
#include <cstdint>

#include "platform/byte_text.h"

namespace plat {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPublicLabel = "PUBLIC KEY";
constexpr const char* kPkcs8Label = "PRIVATE KEY";
constexpr const char* kSec1Label = "EC PRIVATE KEY";
constexpr std::size_t kPemLineLength = 64;

// The DER around the numbers: ecPublicKey (1.2.840.10045.2.1) on
// prime256v1 (1.2.840.10045.3.1.7), then the point as a BIT STRING.
const Bytes kPublicPrefix = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                             0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
// PKCS #8 v0 with the same algorithm, wrapping a SEC 1 key without its
// curve: version 1, d, then [1] the point.
const Bytes kPkcs8Prefix = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce,
                            0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x04,
                            0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
const Bytes kPkcs8Middle = {0xa1, 0x44, 0x03, 0x42, 0x00};
// SEC 1 on its own: version 1, d, [0] the curve, [1] the point.
const Bytes kSec1Prefix = {0x30, 0x77, 0x02, 0x01, 0x01, 0x04, 0x20};
const Bytes kSec1Middle = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                           0x03, 0x01, 0x07, 0xa1, 0x44, 0x03, 0x42, 0x00};

struct PemBlock {
  std::string label;
  Bytes der;
};

std::string Boundary(const char* edge, const std::string& label) { return "-----" + std::string(edge) + " " + label + "-----"; }

// The blocks of a PEM text; text outside them is ignored, as OpenSSL does.
std::vector<PemBlock> PemBlocks(const std::string& text) {
  std::vector<PemBlock> blocks;
  const std::string begin = "-----BEGIN ";
  for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at)) {
    const std::size_t labelEnd = text.find("-----", at + begin.size());
    if (labelEnd == std::string::npos) throw EKeyFileError("a PEM block without its header's end");
    PemBlock block{text.substr(at + begin.size(), labelEnd - at - begin.size()), {}};
    const std::string end = Boundary("END", block.label);
    const std::size_t bodyStart = labelEnd + 5;
    const std::size_t endAt = text.find(end, bodyStart);
    if (endAt == std::string::npos) throw EKeyFileError("the PEM block \"" + block.label + "\" has no end line");
    std::string body;
    for (std::size_t i = bodyStart; i < endAt; ++i)
      if (text[i] != '\n' && text[i] != '\r' && text[i] != ' ' && text[i] != '\t') body += text[i];
    auto der = Base64Decode(body);
    if (!der) throw EKeyFileError("the PEM block \"" + block.label + "\" is not base64");
    block.der = std::move(*der);
    blocks.push_back(std::move(block));
    at = endAt + end.size();
  }
  return blocks;
}

bool StartsWith(const Bytes& der, std::size_t at, const Bytes& part) {
  return der.size() >= at + part.size() && std::equal(part.begin(), part.end(), der.begin() + static_cast<long>(at));
}

P256PublicKey PointAt(const Bytes& der, std::size_t at) {
  P256PublicKey key{};
  std::copy_n(der.begin() + static_cast<long>(at), key.size(), key.begin());
  if (key[0] != kUncompressedPoint) throw EKeyFileError("the key's point is not in uncompressed form");
  return key;
}

// d at `at`, then `middle`, then the point, and nothing after.
P256KeyPair KeyPairAt(const Bytes& der, std::size_t at, const Bytes& middle) {
  const std::size_t pointAt = at + kP256ScalarSize + middle.size();
  if (der.size() != pointAt + kP256PointSize || !StartsWith(der, at + kP256ScalarSize, middle))
    throw EKeyFileError("not a P-256 private key with its public point");
  P256KeyPair pair;
  std::copy_n(der.begin() + static_cast<long>(at), kP256ScalarSize, pair.privateScalar.begin());
  pair.publicKey = PointAt(der, pointAt);
  return pair;
}

std::string Pem(const std::string& label, const Bytes& der) {
  const std::string body = Base64Encode(der.data(), der.size());
  std::string text = Boundary("BEGIN", label) + "\n";
  for (std::size_t at = 0; at < body.size(); at += kPemLineLength) text += body.substr(at, kPemLineLength) + "\n";
  return text + Boundary("END", label) + "\n";
}

}  // namespace

std::vector<P256PublicKey> ParsePublicKeys(const std::string& pem) {
  std::vector<P256PublicKey> keys;
  for (const PemBlock& block : PemBlocks(pem)) {
    if (block.label != kPublicLabel)
      throw EKeyFileError("a \"" + block.label + "\" block where only public keys belong");
    if (block.der.size() != kPublicPrefix.size() + kP256PointSize || !StartsWith(block.der, 0, kPublicPrefix))
      throw EKeyFileError("a public key that is not a P-256 key");
    keys.push_back(PointAt(block.der, kPublicPrefix.size()));
  }
  if (keys.empty()) throw EKeyFileError("no \"" + std::string(kPublicLabel) + "\" block");
  return keys;
}

P256KeyPair ParsePrivateKey(const std::string& pem) {
  const std::vector<PemBlock> blocks = PemBlocks(pem);
  if (blocks.size() != 1) throw EKeyFileError("a private key file holds exactly one PEM block");
  const PemBlock& block = blocks.front();
  if (block.label == kPkcs8Label && StartsWith(block.der, 0, kPkcs8Prefix))
    return KeyPairAt(block.der, kPkcs8Prefix.size(), kPkcs8Middle);
  if (block.label == kSec1Label && StartsWith(block.der, 0, kSec1Prefix))
    return KeyPairAt(block.der, kSec1Prefix.size(), kSec1Middle);
  throw EKeyFileError("not a P-256 private key (\"" + block.label + "\")");
}

std::string PublicKeyPem(const P256PublicKey& key) {
  Bytes der = kPublicPrefix;
  der.insert(der.end(), key.begin(), key.end());
  return Pem(kPublicLabel, der);
}

std::string PrivateKeyPem(const P256KeyPair& key) {
  Bytes der = kPkcs8Prefix;
  der.insert(der.end(), key.privateScalar.begin(), key.privateScalar.end());
  der.insert(der.end(), kPkcs8Middle.begin(), kPkcs8Middle.end());
  der.insert(der.end(), key.publicKey.begin(), key.publicKey.end());
  return Pem(kPkcs8Label, der);
}

}  // namespace plat
