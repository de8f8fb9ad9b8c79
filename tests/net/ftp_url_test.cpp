#include <gtest/gtest.h>

#include "net/ftp_url.h"

namespace net {
namespace {

TEST(FtpUrl, SplitsUserPasswordHostPortAndPath) {
  const FtpUrl url = ParseFtpUrl("ftp://airdsira8:pa%40ss:w@ftp.example.com:2121/airdsira8/Web/Download/Bremtalor.zip");
  EXPECT_EQ(url.user, "airdsira8");
  EXPECT_EQ(url.password, "pa@ss:w");
  EXPECT_EQ(url.host, "ftp.example.com");
  EXPECT_EQ(url.port, 2121);
  EXPECT_EQ(url.path, "/airdsira8/Web/Download/Bremtalor.zip");

  const FtpUrl plain = ParseFtpUrl("FTP://127.0.0.1/a%20b.zip");
  EXPECT_EQ(plain.user, "anonymous");
  EXPECT_EQ(plain.port, 21);
  EXPECT_EQ(plain.path, "/a%20b.zip");  // the path is sent as written
}

TEST(FtpUrl, RefusesWhatCannotBeAFileOnAServer) {
  const char* cases[] = {
      "http://host/x",   "ftp://host",          "ftp://host/",          "ftp://user:pw@/x",
      "ftp://host:0/x",  "ftp://host:65536/x",  "ftp://host:2x/x",      "ftp://u:p@host/x\r\nDELE y",
      "ftp://:pw@host/x",
  };
  for (const char* url : cases) {
    try {
      ParseFtpUrl(url);
      ADD_FAILURE() << url;
    } catch (const plat::EConvertError& e) {
      EXPECT_EQ(e.Message().find("pw"), std::string::npos) << "the password is never shown";
    }
  }
}

}  // namespace
}  // namespace net
