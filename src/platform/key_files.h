// P-256 key files in PEM: public keys as SubjectPublicKeyInfo ("PUBLIC
// KEY"), private keys as PKCS #8 ("PRIVATE KEY", what OpenSSL writes) or
// SEC 1 ("EC PRIVATE KEY"). For this one curve the DER inside has a fixed
// layout, so it is read and written here as bytes around the key's numbers,
// the same on every platform (the Windows system decoders cannot read an EC
// private key everywhere).
#pragma once

#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/exception.h"

namespace plat {

// A key file that is not what it should be; the text says what is wrong.
class EKeyFileError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EKeyFileError"; }
};

// Every "PUBLIC KEY" block of the text, in order: at least one, each a
// P-256 key. A private key in the text is refused (it does not belong in a
// file of public keys).
std::vector<P256PublicKey> ParsePublicKeys(const std::string& pem);
// The one private key of the text; it must carry its public point.
P256KeyPair ParsePrivateKey(const std::string& pem);

std::string PublicKeyPem(const P256PublicKey& key);
// PKCS #8, as `openssl genpkey` writes it.
std::string PrivateKeyPem(const P256KeyPair& key);

}  // namespace plat
