// release publish: the archive and then its manifest onto each server, each
// under a temporary name renamed into place. A client never meets a
// half-uploaded file under the real name, nor a manifest naming an archive
// that is not there yet.
#include <cstdio>

#include "app/release_manifest.h"
#include "commands.h"
#include "net/ftp_client.h"
#include "net/ftp_url.h"
#include "platform/files.h"

namespace release {

namespace {

constexpr const char* kUploadSuffix = ".enviando";  // the temporary name: NAME.enviando
constexpr int kTimeoutMs = 60000;

void PutInPlace(net::TFTPClient& ftp, const std::string& localPath, const std::string& directory) {
  const std::string target = directory + plat::ExtractFileName(localPath);
  const std::string temporary = target + kUploadSuffix;
  ftp.UploadFile(localPath, temporary);
  ftp.Rename(temporary, target);
  std::printf("  %s\n", target.c_str());
}

void PublishTo(const std::string& address, const std::string& archivePath, const std::string& manifestPath) {
  const net::FtpUrl url = net::ParseFtpUrl(address);
  if (url.path.empty() || url.path.back() != '/') throw ToolError(address + ": the URL must name a directory (end in /)");
  net::TFTPClient ftp(nullptr);
  net::AddressClient(ftp, url);
  ftp.Passive = true;
  ftp.TimeOut = kTimeoutMs;
  std::printf("%s@%s:%d%s\n", url.user.c_str(), url.host.c_str(), url.port, url.path.c_str());
  ftp.Connect();
  try {
    PutInPlace(ftp, archivePath, url.path);
    PutInPlace(ftp, manifestPath, url.path);
  } catch (...) {
    try {
      ftp.Disconnect();
    } catch (const std::exception&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  ftp.Disconnect();
}

}  // namespace

int Publish(const std::string& archivePath, const std::vector<std::string>& urls) {
  const std::string manifestPath = app::ManifestPathFor(archivePath);
  if (!plat::FileExists(archivePath)) throw ToolError(archivePath + " does not exist");
  // Only a manifest of this very archive goes out with it.
  const app::SignedManifest manifest = app::ParseManifest(ReadSmallFile(manifestPath, app::kMaxManifestBytes));
  const std::string difference = FileDifference(manifest.manifest, archivePath);
  if (!difference.empty())
    throw ToolError(manifestPath + " is not the manifest of " + archivePath + " as it is now (" + difference +
                    "); sign it again");
  for (const std::string& url : urls) PublishTo(url, archivePath, manifestPath);
  return kExitSuccess;
}

}  // namespace release
