// ftp://USER:PASSWORD@HOST[:PORT]/PATH, as users write a server and file.
#pragma once

#include <string>

#include "platform/exception.h"

namespace net {

// How such a URL begins (in any letter case).
constexpr const char* kFtpScheme = "ftp://";

struct FtpUrl {
  std::string user;
  std::string password;
  std::string host;
  int port = 21;
  std::string path;  // everything after HOST[:PORT], its leading "/" included, as written
};

// Without USER:PASSWORD@ the anonymous login is used. USER and PASSWORD may
// carry %XX escapes (%40 for "@"). Throws plat::EConvertError naming what is
// wrong.
FtpUrl ParseFtpUrl(const std::string& url);

class TFTPClient;
// Points the client at the URL's server and account.
void AddressClient(TFTPClient& client, const FtpUrl& url);

}  // namespace net
