// release keygen: a new P-256 key pair in two PEM files.
#include <cstdio>

#include "app/release_manifest.h"
#include "commands.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/key_files.h"
#include "platform/private_files.h"

namespace release {

namespace {

void WriteNew(const std::string& path, const std::string& text, bool ownerOnly) {
  switch (plat::WriteNewFile(path, text, ownerOnly)) {
    case plat::NewFileResult::Written:
      return;
    case plat::NewFileResult::Exists:
      throw ToolError(path + " already exists; it is not overwritten");
    case plat::NewFileResult::Failed:
      throw ToolError(path + " could not be written");
  }
}

}  // namespace

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
  std::string text = plat::ReadFileStart(path, static_cast<std::int64_t>(limit) + 1);
  if (text.size() > limit) throw ToolError(path + " is larger than " + std::to_string(limit) + " bytes");
  return text;
}

int Keygen(const std::string& privatePath, const std::string& publicPath) {
  // Neither file is touched when either exists.
  for (const std::string& path : {privatePath, publicPath})
    if (plat::KindOfEntry(path) != plat::EntryKind::Missing)
      throw ToolError(path + " already exists; it is not overwritten");
  const plat::P256KeyPair pair = plat::GenerateP256KeyPair();
  WriteNew(privatePath, plat::PrivateKeyPem(pair), true);
  WriteNew(publicPath, plat::PublicKeyPem(pair.publicKey), false);
  std::printf("key %s: private key in %s, public key in %s\n", app::KeyId(pair.publicKey).c_str(),
              privatePath.c_str(), publicPath.c_str());
  return kExitSuccess;
}

}  // namespace release
