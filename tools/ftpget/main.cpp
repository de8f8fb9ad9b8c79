// ftpget: downloads one file with the updater's FTP client, for checking a
// server by hand and for measuring the client.
//
//   ftpget [--active] [--timeout MS] [--verbose] ftp://USER:PASS@HOST[:PORT]/PATH LOCALFILE
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "net/ftp_client.h"
#include "net/ftp_url.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/sysutils.h"
#include "progress_line.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
  bool active = false;
  bool verbose = false;
  int timeoutMs = 0;
  std::string url;
  std::string localFile;
};

void PrintUsage() {
  std::fputs(
      "usage: ftpget [--active] [--timeout MS] [--verbose] ftp://USER:PASS@HOST[:PORT]/PATH LOCALFILE\n"
      "  --active     the server connects to us for the data (PORT) instead of passive mode\n"
      "  --timeout MS give up when the server is silent this long (0: wait without limit)\n"
      "  --verbose    show the FTP dialogue (the password is never shown)\n",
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
  if (positional.size() != 2) return std::nullopt;
  options.url = positional[0];
  options.localFile = positional[1];
  return options;
}

// Messages of server replies end with the reply's line end.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int Download(const Options& options) {
  const net::FtpUrl url = net::ParseFtpUrl(options.url);
  net::TFTPClient ftp(nullptr);
  ftp.Host = url.host;
  ftp.Port = url.port;
  ftp.UserID = url.user;
  ftp.Password = url.password;
  ftp.Passive = !options.active;
  ftp.TimeOut = options.timeoutMs;

  ftpget::ProgressLine progress(plat::StandardErrorIsTerminal());
  ftp.OnPacketRecvd = [&](plat::TComponent*) { progress.Show(ftp.ReceivedBytes(), ftp.TotalBytes); };
  if (options.verbose) {
    ftp.ReportLevel = net::kStatusProtocol;
    ftp.OnStatus = [&](plat::TComponent*, const std::string& text) {
      progress.Finish();
      std::fprintf(stderr, "%s\n", WithoutLineEnd(text).c_str());
    };
  }
  try {
    ftp.Connect();
    ftp.DownloadFile(url.path, options.localFile);
    progress.Finish();
    ftp.Disconnect();
  } catch (...) {
    progress.Finish();
    try {
      ftp.Disconnect();
    } catch (const std::exception&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  return 0;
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
    std::fprintf(stderr, "ftpget: %s\n", WithoutLineEnd(error.what()).c_str());
    return kExitFailure;
  }
}
