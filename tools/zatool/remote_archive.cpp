#include "remote_archive.h"

#include "net/ftp_url.h"
#include "zip/remote_archive.h"

namespace zatool {

namespace {

constexpr int kTimeoutMs = 60000;  // the updater's default wait for a server

}  // namespace

bool IsFtpUrl(const std::string& path) { return path.rfind(net::kFtpScheme, 0) == 0; }

RemoteArchive::RemoteArchive(const std::string& url) : ftp_(nullptr) {
  const net::FtpUrl parsed = net::ParseFtpUrl(url);
  net::AddressClient(ftp_, parsed);
  ftp_.Passive = true;
  ftp_.TimeOut = kTimeoutMs;
  path_ = parsed.path;
  shown_ = net::kFtpScheme + parsed.user + "@" + parsed.host + ":" + std::to_string(parsed.port) + parsed.path;
  ftp_.Connect();
  const std::int64_t size = ftp_.RemoteFileSize(path_);
  stream_ = std::make_unique<zip::TRangeStream>(
      size,
      [this](std::int64_t from, std::int64_t count, const zip::TRangeStream::TSink& sink) {
        ftp_.DownloadRange(path_, from, count, sink);
      },
      std::make_unique<plat::TMemoryStream>());
}

RemoteArchive::~RemoteArchive() {
  try {
    ftp_.Disconnect();
  } catch (const std::exception&) {
    // The listing is done; a session that ends badly changes nothing of it.
  }
}

void RemoteArchive::Open(zip::TZipArchiver& archiver) {
  zip::OpenRemoteArchive(archiver, *stream_, stream_->Size());
}

}  // namespace zatool
