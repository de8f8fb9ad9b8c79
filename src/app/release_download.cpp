// Fetching the release archive: the primary server, then the fallback one,
// each with its own account and path. A download that breaks (the data
// connection dropped or stalled, the file cut short, a 426 or 451) is resumed
// from the bytes already there after a pause of 1, 2, then 4 s, at most three
// times per server, unless the server's file changed meanwhile. The bytes go
// into a partial file of their own, which a run that ends without the whole
// archive leaves for the next run to resume.
#include <chrono>
#include <thread>

#include "app/install_names.h"
#include "app/main_form.h"
#include "app/update_settings.h"
#include "net/ftp_reply.h"
#include "net/ftp_reply_codes.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/sysutils.h"

namespace app {

namespace {

constexpr int kMaxResumes = 3;  // per server, after the first attempt
constexpr auto kPauseStep = std::chrono::milliseconds(20);

constexpr std::int64_t kLongestNote = 64 * 1024;

std::string ReadText(const std::string& path) {
  try {
    return plat::ReadFileStart(path, kLongestNote);
  } catch (const std::exception&) {
    return {};
  }
}

void WriteText(const std::string& path, const std::string& text) {
  try {
    plat::TFileStream(path, plat::fmCreate).WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const std::exception&) {
    // Without its note a partial file is only not resumed by the next run.
  }
}

void DeletePartial() {
  plat::DeleteFile(InProgramDirectory(kPartialName));
  plat::DeleteFile(InProgramDirectory(kPartialNoteName));
}

std::string Describe(std::int64_t bytes) { return std::to_string(bytes) + " bytes"; }

}  // namespace

TFAtualizarVersaoBremtalor::FetchOutcome TFAtualizarVersaoBremtalor::FetchRelease(const std::string& archivePath) {
  struct Server {
    const std::string& address;
    const char* user;
  };
  const Server servers[] = {{primaryServer_, kPrimaryUserID}, {fallbackServer_, kFallbackUserID}};
  bool connected = false;
  for (const Server& server : servers) {
    FTPVespro->UserID = server.user;
    if (!ConnectTo(server.address)) continue;
    if (!connected) RemoveStaleFiles();
    connected = true;
    if (!trustedKeys_.empty()) {
      const FetchOutcome outcome = FetchVerifiedRelease(server.address, archivePath);
      DisconnectQuietly();
      if (outcome == FetchOutcome::Failed) continue;
      return outcome;
    }
    // Without a manifest nothing of a delta can be refused: it is fetched,
    // found unchanged, or left for the whole archive.
    if (const auto delta = AsFetchOutcome(TryDelta(server.address))) {
      DisconnectQuietly();
      return *delta;
    }
    const bool downloaded = DownloadFrom(server.address, archivePath);
    DisconnectQuietly();
    if (downloaded) return FetchOutcome::Downloaded;
  }
  return connected ? FetchOutcome::Failed : FetchOutcome::NoServer;
}

bool TFAtualizarVersaoBremtalor::ConnectTo(const std::string& server) {
  try {
    const auto address = ParseServerAddress(server);
    if (!address) throw plat::Exception("Invalid update server \"" + server + "\" in Zelmarin.ini");
    FTPVespro->Host = address->host;
    FTPVespro->Port = address->port;
    FTPVespro->Connect();
    log_->Write("conectado a " + server + " como " + FTPVespro->UserID + (FTPVespro->IsSecure() ? " (TLS)" : ""));
    return true;
  } catch (const std::exception& error) {
    log_->Write("falha ao conectar a " + server + " como " + FTPVespro->UserID + ": " + error.what());
    return false;
  }
}

// SIZE and MDTM, where the server answers them: what tells whether a
// partial file is still a part of the file on the server.
RemoteFile TFAtualizarVersaoBremtalor::AskRemoteFile(const std::string& server, const std::string& remotePath) {
  RemoteFile file{server, FTPVespro->UserID, remotePath, -1, {}};
  try {
    FTPVespro->Transaction("TYPE I");  // some servers give no size in ASCII mode
    file.size = net::ParseSizeReply(FTPVespro->Transaction("SIZE " + remotePath)).value_or(-1);
    const std::string modified = FTPVespro->Transaction("MDTM " + remotePath);
    if (FTPVespro->ReplyCode() == net::kReplyFileStatus) file.modified = net::WithoutLineEnd(modified.substr(4));
  } catch (const std::exception& error) {
    log_->Write("SIZE/MDTM sem resposta: " + std::string(error.what()));
  }
  return file;
}

// The bytes of the partial file to resume from: none unless its note names
// this very file of this server, unchanged.
std::int64_t TFAtualizarVersaoBremtalor::ResumableBytes(const RemoteFile& wanted) {
  const std::string partial = InProgramDirectory(kPartialName);
  const std::string notePath = InProgramDirectory(kPartialNoteName);
  if (!plat::FileExists(partial)) return 0;
  const std::optional<RemoteFile> note = ParseNote(ReadText(notePath));
  const std::int64_t held = plat::FileSize(partial);
  if (note && *note == wanted && wanted.size > 0 && held <= wanted.size) {
    log_->Write("retomando o download parcial: " + Describe(held) + " de " + Describe(wanted.size));
    return held;
  }
  log_->Write("download parcial de outro arquivo apagado");
  DeletePartial();
  return 0;
}

bool TFAtualizarVersaoBremtalor::DownloadFrom(const std::string& server, const std::string& archivePath) {
  const std::string remotePath = RemotePathFor(FTPVespro->UserID);
  const std::string partial = InProgramDirectory(kPartialName);
  RemoteFile wanted = askedFile_ ? *askedFile_ : AskRemoteFile(server, remotePath);
  askedFile_.reset();
  std::int64_t restartAt = ResumableBytes(wanted);
  bool restartRefused = false;
  int resumes = 0;
  for (;;) {
    WriteText(InProgramDirectory(kPartialNoteName), NoteText(wanted, restartAt));
    FTPVespro->RestartAt = restartAt;
    if (manifest_) StartArchiveHash(partial, restartAt);
    const auto started = std::chrono::steady_clock::now();
    try {
      FTPVespro->DownloadFile(remotePath, partial);
      FTPVespro->RestartAt = 0;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const std::int64_t bytes = plat::FileSize(partial) - restartAt;
      log_->Write("descarregado " + remotePath + ": " + Describe(bytes) + " em " +
                  plat::Format("%.2f s (%.0f KiB/s)", seconds, seconds > 0 ? bytes / 1024.0 / seconds : 0.0) +
                  (restartAt > 0 ? ", retomado em " + Describe(restartAt) : ""));
      plat::DeleteFile(archivePath);
      plat::RenameFile(partial, archivePath);
      plat::DeleteFile(InProgramDirectory(kPartialNoteName));
      return true;
    } catch (const net::ERestartRefused& error) {
      // One fresh start, and no resumes from this server after it.
      FTPVespro->RestartAt = 0;
      log_->Write("o servidor recusou REST: " + net::WithoutLineEnd(error.what()));
      if (restartRefused) return false;
      restartRefused = true;
      DeletePartial();
      restartAt = 0;
      continue;
    } catch (const EManifestError&) {
      // More than the manifest's size: the whole file is suspect.
      FTPVespro->RestartAt = 0;
      DeletePartial();
      throw;
    } catch (const std::exception& error) {
      FTPVespro->RestartAt = 0;
      log_->Write("falha ao descarregar " + remotePath + " com " + Describe(plat::FileSize(partial)) + ": " +
                  net::WithoutLineEnd(error.what()));
      if (!net::IsBrokenTransfer(error)) {
        DeletePartial();
        return false;
      }
    }
    // A broken transfer: the partial file stays for the next run once this
    // server is given up.
    if (restartRefused) return false;
    do {
      if (resumes == kMaxResumes) return false;
      PauseBeforeRetry(net::ResumePauseMs(resumes++));
      DisconnectQuietly();
    } while (!ConnectTo(server));
    const RemoteFile now = AskRemoteFile(server, remotePath);
    if (!(now == wanted)) {
      log_->Write("o arquivo mudou no servidor: recomeçando do zero");
      wanted = now;
      DeletePartial();
    }
    restartAt = plat::FileSize(partial);
  }
}

// The window stays alive (repainted, moved) during the pause.
void TFAtualizarVersaoBremtalor::PauseBeforeRetry(int milliseconds) {
  log_->Write("nova tentativa em " + std::to_string(milliseconds / 1000) + " s");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    plat::ProcessMessages();
    std::this_thread::sleep_for(kPauseStep);
  }
}

}  // namespace app
