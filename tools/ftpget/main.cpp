// ftpget: downloads one file with the updater's FTP client, for checking a
// server by hand and for measuring the client.
//
//   ftpget [--active] [--tls [--cacert FILE]] [--timeout MS] [--continue] [--retry N] [--sha256] [--verbose]
//          ftp://USER:PASS@HOST[:PORT]/PATH LOCALFILE
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/ftp_client.h"
#include "net/ftp_reply.h"
#include "net/ftp_url.h"
#include "platform/byte_text.h"
#include "platform/console.h"
#include "platform/crypto.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sysutils.h"
#include "progress_line.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  bool active = false;
  bool verbose = false;
  bool resume = false;  // --continue
  bool tls = false;
  std::string caFile;
  bool sha256 = false;  // hash the file as it arrives
  int retries = 0;
  int timeoutMs = 0;
  std::string url;
  std::string localFile;
};

void PrintUsage() {
  std::fputs(
      "usage: ftpget [--active] [--tls [--cacert FILE]] [--timeout MS] [--continue] [--retry N] [--sha256]\n"
      "              [--verbose] ftp://USER:PASS@HOST[:PORT]/PATH LOCALFILE\n"
      "  --active     the server connects to us for the data (PORT) instead of passive mode\n"
      "  --tls        explicit TLS required (AUTH TLS): the server's certificate must be\n"
      "               valid for HOST and signed by an authority the system trusts\n"
      "  --cacert FILE  also trust the authorities of this PEM file\n"
      "  --timeout MS give up when the server is silent this long, or sends less than\n"
      "               1 KiB a second over that time (0: wait without limit)\n"
      "  --continue   resume into an existing LOCALFILE from its size (REST), and keep\n"
      "               what arrived when the download fails\n"
      "  --retry N    resume a broken download up to N times, after 1, 2, 4... s\n"
      "  --sha256     print the SHA-256 of the whole file, hashed as it arrives\n"
      "  --verbose    show the FTP dialogue (the password is never shown)\n"
      "Without --continue a download that fails leaves no LOCALFILE behind.\n",
      stderr);
}

std::optional<Options> ParseArguments(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--active") {
      options.active = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--tls") {
      options.tls = true;
    } else if (arg == "--cacert" && i + 1 < args.size()) {
      options.caFile = args[++i];
    } else if (arg == "--continue") {
      options.resume = true;
    } else if (arg == "--sha256") {
      options.sha256 = true;
    } else if (arg == "--retry" && i + 1 < args.size()) {
      const auto value = plat::TryStrToInt(args[++i]);
      if (!value || *value < 0) return std::nullopt;
      options.retries = *value;
    } else if (arg == "--timeout" && i + 1 < args.size()) {
      const auto value = plat::TryStrToInt(args[++i]);
      if (!value || *value < 0) return std::nullopt;
      options.timeoutMs = *value;
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || (!options.caFile.empty() && !options.tls)) return std::nullopt;
  options.url = positional[0];
  options.localFile = positional[1];
  return options;
}

int Download(const Options& options) {
  const net::FtpUrl url = net::ParseFtpUrl(options.url);
  net::TFTPClient ftp(nullptr);
  net::AddressClient(ftp, url);
  ftp.Passive = !options.active;
  ftp.TimeOut = options.timeoutMs;
  ftp.RequireTls = options.tls;
  ftp.TlsCaFile = options.caFile;

  ftpget::ProgressLine progress(plat::StandardErrorIsTerminal());
  ftp.OnPacketRecvd = [&](plat::TComponent*) { progress.Show(ftp.ReceivedBytes(), ftp.TotalBytes); };
  if (options.verbose) {
    ftp.ReportLevel = net::kStatusProtocol;
    ftp.OnStatus = [&](plat::TComponent*, const std::string& text) {
      progress.Finish();
      std::fprintf(stderr, "%s\n", net::WithoutLineEnd(text).c_str());
    };
  }
  std::unique_ptr<plat::TSha256> hash;
  if (options.sha256)
    ftp.OnDataReceived = [&](plat::TComponent*, const char* data, std::size_t size) { hash->Update(data, size); };
  for (int resume = 0;; ++resume) {
    try {
      ftp.Connect();
      ftp.RestartAt = options.resume || resume > 0 ? plat::FileSize(options.localFile) : 0;
      // The bytes kept by a resume are hashed before the new ones arrive.
      if (options.sha256) {
        hash = std::make_unique<plat::TSha256>();
        if (ftp.RestartAt > 0) plat::HashFile(*hash, options.localFile, 0, ftp.RestartAt);
      }
      ftp.DownloadFile(url.path, options.localFile);
      progress.Finish();
      ftp.Disconnect();
      if (options.sha256) std::printf("%s  %s\n", plat::HexOf(hash->Final()).c_str(), options.localFile.c_str());
      return 0;
    } catch (const std::exception& error) {
      progress.Finish();
      try {
        ftp.Disconnect();
      } catch (const std::exception&) {
        // The first failure is the one worth reporting.
      }
      if (resume == options.retries || !net::IsBrokenTransfer(error)) {
        if (!options.resume) plat::DeleteFile(options.localFile);
        throw;
      }
      std::fprintf(stderr, "ftpget: %s; resuming in %d s\n", net::WithoutLineEnd(error.what()).c_str(),
                   net::ResumePauseMs(resume) / 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(net::ResumePauseMs(resume)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseArguments(plat::ProgramArguments(argc, argv));
  if (!options) {
    PrintUsage();
    return kExitUsage;
  }
  try {
    return Download(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ftpget: %s\n", net::WithoutLineEnd(error.what()).c_str());
    return kExitFailure;
  }
}
