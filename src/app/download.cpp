// The update procedure: log in to the primary server (or the fallback one),
// move the current program aside, download the release archive, extract it
// and start the new program. The previous program is never lost: whatever
// fails, it is put back before the user is told.
#include "app/main_form.h"
#include "app/update_settings.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace app {

namespace {

// Names in the current directory, where the program lives and is started.
constexpr const char* kProgram = "./Bremtalor.exe";
constexpr const char* kBackup = "./Bremtalor.bkp";
constexpr const char* kStaleArchive = "./Bremtalor.zip";
// The name the release archive gives the new program.
constexpr const char* kExtractedProgram = "./BREMTALOR.EXE";
constexpr const char* kProgramCommandLine = "Bremtalor.exe";
// Names in the updater's own directory.
constexpr const char* kArchiveName = "Bremtalor.zip";
constexpr const char* kUpdaterName = "AtualizarVersaoBremtalor.exe";

constexpr const char* kExtractMask = "*.*";
constexpr std::int32_t kExtractAttributes = 10431;  // every kind of file and directory

constexpr const char* kNoConnectionMessage =
    "Falha na conexão, verifique a conexão com a Internet e tente novamente.";
constexpr const char* kDownloadFailedMessage = "Problemas ao descarregar arquivo \"Bremtalor.zip\"";

void ShowMessage(const std::string& text) {
  plat::CurrentDialogs().ShowMessage(plat::Application().Title, text);
}

void SetCursor(plat::Cursor cursor) { plat::CurrentDialogs().SetCursor(cursor); }

std::string InProgramDirectory(const std::string& name) {
  return plat::ExtractFilePath(plat::ProgramPath()) + name;
}

// The previous program goes back in place when it was moved aside and
// nothing has taken its name. An update that stopped half-way (this run's or
// an earlier, interrupted one) leaves exactly that state.
void RestorePreviousProgram() {
  if (!plat::FileExists(kProgram) && plat::FileExists(kBackup)) plat::RenameFile(kBackup, kProgram);
}

// A new program extracted by an update that then failed must not stand in
// for the previous one, which is restored instead.
void DiscardUnfinishedUpdate() {
  if (!plat::FileExists(kBackup)) return;
  const std::string extracted = plat::ResolveNameCaseInsensitive(kExtractedProgram);
  if (plat::FileExists(extracted)) plat::DeleteFile(extracted);
  RestorePreviousProgram();
}

void StartProgram() { plat::StartProgram(kProgramCommandLine, plat::SW_SHOW); }

}  // namespace

void TFAtualizarVersaoBremtalor::Download() {
  SetCursor(plat::Cursor::HourGlass);
  RestorePreviousProgram();
  LoadServerSettings();
  if (!ConnectToAServer()) {
    SetCursor(plat::Cursor::Arrow);
    ShowMessage(kNoConnectionMessage);
    Close();
    SetCursor(plat::Cursor::Arrow);
    return;
  }
  SetAsideCurrentProgram();
  const std::string archive = InProgramDirectory(kArchiveName);
  if (!DownloadArchive(archive)) {
    // A partial archive is never extracted: it could mix two versions.
    RestorePreviousProgram();
    ShowMessage(kDownloadFailedMessage);
    FTPVespro->Disconnect();
    KeepPreviousProgram(archive);
    return;
  }
  FTPVespro->Disconnect();
  if (ExtractArchive(archive))
    FinishUpdate(archive);
  else
    KeepPreviousProgram(archive);
}

void TFAtualizarVersaoBremtalor::LoadServerSettings() {
  primaryServer_ = plat::GetProfileString(kIniFileName, kUpdateSection, kPrimaryServerKey, kPrimaryServerDefault);
  fallbackServer_ = plat::GetProfileString(kIniFileName, kUpdateSection, kFallbackServerKey, kFallbackServerDefault);
  FTPVespro->TimeOut = ParseTimeout(plat::GetProfileString(kIniFileName, kUpdateSection, kTimeoutKey, ""));
}

bool TFAtualizarVersaoBremtalor::ConnectToAServer() {
  auto connectTo = [this](const std::string& server) {
    const auto address = ParseServerAddress(server);
    if (!address) throw plat::Exception("Invalid update server \"" + server + "\" in Zelmarin.ini");
    FTPVespro->Host = address->host;
    FTPVespro->Port = address->port;
    FTPVespro->Connect();
  };
  try {
    connectTo(primaryServer_);
    return true;
  } catch (const std::exception&) {
  }
  try {
    FTPVespro->UserID = kFallbackUserID;
    connectTo(fallbackServer_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TFAtualizarVersaoBremtalor::SetAsideCurrentProgram() {
  if (plat::FileExists(kBackup)) plat::DeleteFile(kBackup);
  if (plat::FileExists(kStaleArchive)) plat::DeleteFile(kStaleArchive);
  if (plat::FileExists(kProgram)) plat::RenameFile(kProgram, kBackup);
}

bool TFAtualizarVersaoBremtalor::DownloadArchive(const std::string& archivePath) {
  try {
    FTPVespro->DownloadFile(RemotePathFor(FTPVespro->UserID), archivePath);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The downloaded archive is extracted into the current directory. Returns
// false when an entry was skipped or the user aborted at the engine's failure
// prompt. A failure the archiver does not absorb leaves here for the error
// box, with the previous program back in place.
bool TFAtualizarVersaoBremtalor::ExtractArchive(const std::string& archivePath) {
  try {
    ZipArchiver->ResetIncomplete();
    ZipArchiver->FileName = archivePath;
    ZipArchiver->Open();
    ZipArchiver->ExtractByMask(kExtractMask, kExtractAttributes, "");
    ZipArchiver->Close();
  } catch (...) {
    ZipArchiver->Close();
    DiscardUnfinishedUpdate();
    throw;
  }
  return !ZipArchiver->Incomplete();
}

void TFAtualizarVersaoBremtalor::FinishUpdate(const std::string& archivePath) {
  const std::string updater = InProgramDirectory(kUpdaterName);
  if (plat::FileExists(updater)) plat::DeleteFile(updater);
  if (plat::FileExists(archivePath)) plat::DeleteFile(archivePath);
  // Archives name the program in capitals; file names here may be matched
  // exactly, so the extracted name is looked up without regard to case.
  const std::string extracted = plat::ResolveNameCaseInsensitive(kExtractedProgram);
  if (plat::FileExists(extracted)) plat::RenameFile(extracted, kProgram);
  // An archive without the program leaves the previous one to start.
  RestorePreviousProgram();
  StartProgram();
  SetCursor(plat::Cursor::Arrow);
  plat::Application().Terminate();
}

// The update did not arrive whole: the previous program goes back in place
// and is started, and the updater ends.
void TFAtualizarVersaoBremtalor::KeepPreviousProgram(const std::string& archivePath) {
  DiscardUnfinishedUpdate();
  plat::DeleteFile(archivePath);
  StartProgram();
  SetCursor(plat::Cursor::Arrow);
  plat::Application().Terminate();
}

}  // namespace app
