// An archive on an FTP server (ftp://USER:PASS@HOST[:PORT]/PATH), of which
// only the directory is fetched: its tail, then the central directory.
#pragma once

#include <memory>
#include <string>

#include "net/ftp_client.h"
#include "zip/archiver.h"
#include "zip/range_stream.h"

namespace zatool {

bool IsFtpUrl(const std::string& path);

class RemoteArchive {
 public:
  // Logs in (passive mode) and asks the archive's size.
  explicit RemoteArchive(const std::string& url);
  ~RemoteArchive();
  RemoteArchive(const RemoteArchive&) = delete;
  RemoteArchive& operator=(const RemoteArchive&) = delete;

  // Opens the archive's directory with `archiver`; the archive stays
  // readable (its directory) while this object lives.
  void Open(zip::TZipArchiver& archiver);
  // The URL without its password, to be shown.
  const std::string& ShownName() const { return shown_; }

 private:
  net::TFTPClient ftp_;
  std::string path_;
  std::string shown_;
  std::unique_ptr<zip::TRangeStream> stream_;
};

}  // namespace zatool
