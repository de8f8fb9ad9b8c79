/*
 * Checks how the update settings are read from their text: a server "host[:port]" with port 21
 * when none is given, a timeout that falls back to kDefaultTimeoutMs unless positive, whether an
 * encryption text asks for TLS, and the remote archive path chosen by the account name.
 */
#include <gtest/gtest.h>

#include "app/update_settings.h"

namespace app {
namespace {

// host and port are compared only when `valid` is true; otherwise they are placeholders.
struct AddressCase {
  const char* text;
  bool valid;
  const char* host;
  int port;
};

TEST(UpdateSettings, ServerIsHostWithAnOptionalPort) {
  // Ports must be 1 to 65535 and digits only. A missing host, a colon with no port, and any blank
  // in the text are refused.
  const AddressCase cases[] = {
      {"ftp.example.com", true, "ftp.example.com", 21},
      {"127.0.0.1:2121", true, "127.0.0.1", 2121},
      {"host:65535", true, "host", 65535},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:", false, "", 0},
      {"host:ab", false, "", 0},
      {":21", false, "", 0},
      {"", false, "", 0},
      {"two words", false, "", 0},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = ParseServerAddress(c.text);
    // ASSERT stops the case before `->` is used on an empty optional.
    ASSERT_EQ(address.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(address->host, c.host);
      EXPECT_EQ(address->port, c.port);
    }
  }
}

TEST(UpdateSettings, TimeoutFallsBackToTheDefaultUnlessPositive) {
  EXPECT_EQ(ParseTimeout("2500"), 2500);
  EXPECT_EQ(ParseTimeout(""), kDefaultTimeoutMs);
  EXPECT_EQ(ParseTimeout("0"), kDefaultTimeoutMs);
  EXPECT_EQ(ParseTimeout("-5"), kDefaultTimeoutMs);
  EXPECT_EQ(ParseTimeout("soon"), kDefaultTimeoutMs);
}

// Only an empty text or "Nenhuma" in any letter case means plain FTP. A near spelling such as
// "Nenhum" asks for TLS.
TEST(UpdateSettings, OnlyNoValueOrNenhumaMeansPlainFtp) {
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"Nenhuma", false}, {"NENHUMA", false}, {"nenhuma", false},
      {"TLS", true}, {"tls", true},     {"Nenhum", true},  {"SSL", true},
  };
  for (const auto& [text, tls] : cases) EXPECT_EQ(RequiresTls(text), tls) << text;
}

TEST(UpdateSettings, RemotePathFollowsTheAccount) {
  // Only the exact account "airdsira8" gets its own path. Any other account, the same letters in
  // upper case included, gets "/Pagina/Download/Bremtalor.zip".
  EXPECT_EQ(RemotePathFor("airdsira8"), "/airdsira8/Web/Download/Bremtalor.zip");
  EXPECT_EQ(RemotePathFor("to8203"), "/Pagina/Download/Bremtalor.zip");
  EXPECT_EQ(RemotePathFor("AIRDSIRA8"), "/Pagina/Download/Bremtalor.zip");
}

}  // namespace
}  // namespace app
