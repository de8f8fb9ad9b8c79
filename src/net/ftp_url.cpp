#include "ftp_url.h"

#include "net/ftp_client.h"

#include "platform/sysutils.h"

namespace net {

namespace {

constexpr const char* kAnonymousUser = "anonymous";
constexpr const char* kAnonymousPassword = "anonymous@";

// The URL itself is not repeated: it may hold a password.
[[noreturn]] void Invalid(const std::string& why) { throw plat::EConvertError("Invalid FTP URL: " + why); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int ParsePort(const std::string& text) {
  const auto port = plat::TryStrToInt(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || !port || *port < 1 ||
      *port > 65535)
    Invalid("bad port '" + text + "'");
  return *port;
}

}  // namespace

FtpUrl ParseFtpUrl(const std::string& url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20) Invalid("control character");
  const std::string scheme = kFtpScheme;
  if (plat::LowerCaseAscii(url.substr(0, scheme.size())) != scheme) Invalid("it must begin with ftp://");
  const std::size_t pathStart = url.find('/', scheme.size());
  if (pathStart == std::string::npos || pathStart + 1 == url.size()) Invalid("no file path");

  FtpUrl result;
  result.path = url.substr(pathStart);
  std::string authority = url.substr(scheme.size(), pathStart - scheme.size());
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos) {
    result.user = kAnonymousUser;
    result.password = kAnonymousPassword;
  } else {
    const std::string userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    result.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos) result.password = PercentDecoded(userInfo.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  const std::size_t colon = authority.find(':');
  result.host = authority.substr(0, colon);
  if (colon != std::string::npos) result.port = ParsePort(authority.substr(colon + 1));
  if (result.host.empty()) Invalid("no host");
  if (result.user.empty()) Invalid("no user");
  return result;
}

void AddressClient(TFTPClient& client, const FtpUrl& url) {
  client.Host = url.host;
  client.Port = url.port;
  client.UserID = url.user;
  client.Password = url.password;
}

}  // namespace net
