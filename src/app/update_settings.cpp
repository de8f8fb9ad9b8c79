/*
 * Parses the INI values that override the update servers, the timeout and TLS, and picks the
 * archive path for an account.
 */
#include "app/update_settings.h"

#include "platform/sysutils.h"

namespace app {

std::optional<ServerAddress> ParseServerAddress(const std::string& text) {
  ServerAddress address;
  // The last colon splits host from port: "servidor:2121" gives "servidor" and 2121; without a
  // colon the whole text is the host and the port stays 21.
  const std::size_t colon = text.rfind(':');
  address.host = text.substr(0, colon);
  if (address.host.empty() || address.host.find_first_of(" \t") != std::string::npos) return std::nullopt;
  if (colon == std::string::npos) return address;
  const auto port = plat::TryStrToInt(text.substr(colon + 1));
  if (!port || *port < 1 || *port > 65535 || text[colon + 1] == ' ') return std::nullopt;
  address.port = *port;
  return address;
}

int ParseTimeout(const std::string& text) {
  const auto value = plat::TryStrToInt(text);
  // "0", "-5" or any text that is not a number gives the default.
  return value && *value > 0 ? *value : kDefaultTimeoutMs;
}

bool RequiresTls(const std::string& text) {
  return !text.empty() && plat::UpperCaseAscii(text) != "NENHUMA";
}

std::string RemotePathFor(const std::string& userID) {
  return userID == kPrimaryUserID ? kPrimaryRemotePath : kFallbackRemotePath;
}

}  // namespace app
