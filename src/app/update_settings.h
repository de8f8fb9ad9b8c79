// Where updates come from: the two servers with their accounts and paths,
// and the section of the INI file that can point the updater elsewhere.
#pragma once

#include <optional>
#include <string>

namespace app {

// Build-time defaults of the servers ("host" or "host:port").
constexpr const char* kPrimaryServerDefault = UPDATE_PRIMARY_SERVER;
constexpr const char* kFallbackServerDefault = UPDATE_FALLBACK_SERVER;

constexpr const char* kPrimaryUserID = "airdsira8";
constexpr const char* kFallbackUserID = "to8203";
constexpr const char* kUpdatePassword = "mardek37";  // the same on both servers
constexpr const char* kPrimaryRemotePath = "/airdsira8/Web/Download/Bremtalor.zip";
constexpr const char* kFallbackRemotePath = "/Pagina/Download/Bremtalor.zip";
constexpr int kFtpPort = 21;

// Section "Atualizacao" of the INI file overrides the defaults.
constexpr const char* kUpdateSection = "Atualizacao";
constexpr const char* kPrimaryServerKey = "ServidorPrincipal";
constexpr const char* kFallbackServerKey = "ServidorReserva";
constexpr const char* kTimeoutKey = "TempoLimite";
constexpr int kDefaultTimeoutMs = 60000;
constexpr const char* kSecurityKey = "Seguranca";
constexpr const char* kCaFileKey = "CertificadoCA";  // PEM file of extra trusted authorities

struct ServerAddress {
  std::string host;
  int port = kFtpPort;
};

// "host" or "host:port" (port 1..65535); nullopt for anything else.
std::optional<ServerAddress> ParseServerAddress(const std::string& text);

// Milliseconds from "TempoLimite"; the default when it is not a positive number.
int ParseTimeout(const std::string& text);

// Whether "Seguranca" asks for TLS: absent, empty or "Nenhuma" (any case)
// is plain FTP; any other value ("TLS" is the documented one) requires TLS,
// so that a misspelt value never turns encryption off.
bool RequiresTls(const std::string& text);

// The remote path of the archive for the account in use.
std::string RemotePathFor(const std::string& userID);

}  // namespace app
