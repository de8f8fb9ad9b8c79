// The update procedure: finish or undo an update that a crash interrupted,
// log in to the primary server (or the fallback one), download the release
// archive, stage it whole in the update area, and commit it by renames with
// a journal; then start the program. Whatever fails, the install is exactly
// the previous one or exactly the new one, and the user is told once.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/install_names.h"
#include "app/installed_version.h"
#include "app/main_form.h"
#include "app/update_settings.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/durable_files.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/path_delimiters.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "zip/dir_manager.h"

namespace app {

namespace {

// Room left free on the disk beyond the release itself.
constexpr std::uint64_t kSpareDiskBytes = 1024 * 1024;

constexpr const char* kNoConnectionMessage =
    "Falha na conexão, verifique a conexão com a Internet e tente novamente.";
constexpr const char* kDownloadFailedMessage = "Problemas ao descarregar arquivo \"Bremtalor.zip\"";
constexpr const char* kNoSpaceMessage = "Espaço insuficiente em disco para atualizar o Bremtalor.";
constexpr const char* kInUseMessage = "O arquivo %s está em uso. Feche o Bremtalor e tente novamente.";
constexpr const char* kUnverifiedMessage =
    "Não foi possível verificar a nova versão do Bremtalor; nada foi alterado. "
    "Os detalhes estão em AtualizarVersaoBremtalor.log.";
constexpr const char* kStuckMessage =
    "Uma atualização anterior foi interrompida e não pôde ser desfeita; nada foi alterado. "
    "Os detalhes estão em AtualizarVersaoBremtalor.log.";

void ShowMessage(const std::string& text) {
  plat::CurrentDialogs().ShowMessage(plat::Application().Title, text);
}

void SetCursor(plat::Cursor cursor) { plat::CurrentDialogs().SetCursor(cursor); }

// The name a user knows a file of the install by: relative to it, with the
// system's own delimiter.
std::string ShownName(const std::string& path) {
  std::string name = path.rfind("./", 0) == 0 ? path.substr(2) : path;
  std::replace(name.begin(), name.end(), '/', plat::kPathDelimiter);
  return name;
}

std::string FormatInUse(const std::string& file) {
  const std::string text = kInUseMessage;
  return text.substr(0, text.find("%s")) + file + text.substr(text.find("%s") + 2);
}

// The program of the install, named by its full path: never one found by a
// search of the system's directories or PATH.
void StartProgram(TUpdateLog& log) {
  const std::string path = plat::IncludeTrailingPathDelimiter(plat::CurrentDirectory()) + kProgramName;
  if (plat::StartProgramFile(path, kProgramCommandLine, plat::SW_SHOW))
    log.Write("programa iniciado: " + path);
  else
    log.Write("programa não iniciado (ausente ou não executável): " + path);
}

// Every staged file and directory is on the disk before the commit begins.
void SyncTree(const std::string& directory) {
  for (const plat::DirectoryEntry& entry : plat::ListDirectory(directory)) {
    const std::string path = plat::IncludeTrailingPathDelimiter(directory) + entry.name;
    if (entry.kind == plat::EntryKind::Directory)
      SyncTree(path);
    else
      plat::SyncFile(path);
  }
  plat::SyncDirectory(directory);
}

// The staged file that becomes the program.
std::string StagedProgram(const CommitPlan& plan) {
  for (const CommitStep& step : plan.steps)
    if (step.kind == CommitStep::Kind::Move && step.to == InInstall(kProgramName) &&
        step.from.rfind(InInstall(kStagingDirectory), 0) == 0)
      return step.from;
  return {};
}

}  // namespace

void TFAtualizarVersaoBremtalor::Download() {
  SetCursor(plat::Cursor::HourGlass);
  log_ = std::make_unique<TUpdateLog>(plat::ExtractFilePath(plat::ProgramPath()));
  journal_ = std::make_unique<TUpdateJournal>(InInstall(kJournalFile));
  log_->Write("início: " + Caption + ", instalação em " + plat::CurrentDirectory());
  if (app::ResolveInterruptedUpdate(*journal_, *log_) == Recovery::Stuck) {
    EndUpdate(kStuckMessage);
    return;
  }
  for (const char* scratch : kScratchFiles) plat::DeleteFile(InInstall(scratch));
  LoadServerSettings();
  if (!LoadTrustedKeys()) {
    log_->Write("versão recusada, nada foi alterado: " + refusal_);
    EndUpdate(kUnverifiedMessage);
    return;
  }
  const std::string archive = InProgramDirectory(kArchiveName);
  // A delta that could not be staged is tried once, then the whole archive.
  while (FetchAndInstall(archive)) {
  }
}

// Fetches the release and installs it, or ends the update with what
// happened; true when a delta could not be staged and the whole archive is
// to be fetched instead (deltaAllowed_ is then cleared).
bool TFAtualizarVersaoBremtalor::FetchAndInstall(const std::string& archive) {
  switch (FetchRelease(archive)) {
    case FetchOutcome::NoServer:
      SetCursor(plat::Cursor::Arrow);
      ShowMessage(kNoConnectionMessage);
      log_->Write("fim: nenhum servidor atendeu; nada foi alterado");
      Close();
      SetCursor(plat::Cursor::Arrow);
      return false;
    case FetchOutcome::Failed:
      plat::DeleteFile(archive);
      EndUpdate(kDownloadFailedMessage);
      return false;
    case FetchOutcome::UpToDate:
      log_->Write("a versão " + std::to_string(manifest_->version) + " já está instalada: nada a descarregar");
      EndUpdate("");
      return false;
    case FetchOutcome::Unchanged:
      log_->Write("nenhum arquivo da versão do servidor difere da instalação: nada a descarregar");
      if (manifest_ && !RecordInstalledVersion(manifest_->version))
        log_->Write("a versão " + std::to_string(manifest_->version) + " não pôde ser registrada");
      EndUpdate("");
      return false;
    case FetchOutcome::Unverified:
      plat::DeleteFile(archive);
      log_->Write("versão recusada, nada foi alterado: " + refusal_);
      EndUpdate(kUnverifiedMessage);
      return false;
    case FetchOutcome::Downloaded:
    case FetchOutcome::Delta:
      break;
  }
  std::string detail;
  const InstallOutcome outcome = InstallRelease(archive, detail);
  plat::DeleteFile(archive);
  if (EndDelta() && outcome == InstallOutcome::Refused) {
    log_->Write("a atualização parcial não pôde ser preparada: descarregando o arquivo inteiro");
    deltaAllowed_ = false;
    return true;
  }
  switch (outcome) {
    case InstallOutcome::Installed: {
      const std::string updater = InProgramDirectory(kUpdaterName);
      if (plat::FileExists(updater)) plat::DeleteFile(updater);
      EndUpdate("");
      break;
    }
    case InstallOutcome::NoSpace:
      EndUpdate(kNoSpaceMessage);
      break;
    case InstallOutcome::InUse:
      EndUpdate(FormatInUse(ShownName(detail)));
      break;
    case InstallOutcome::Unverified:
      EndUpdate(kUnverifiedMessage);
      break;
    case InstallOutcome::Refused:
    case InstallOutcome::Failed:
      EndUpdate(kDownloadFailedMessage);
      break;
  }
  return false;
}

void TFAtualizarVersaoBremtalor::LoadServerSettings() {
  primaryServer_ = plat::GetProfileString(kIniFileName, kUpdateSection, kPrimaryServerKey, kPrimaryServerDefault);
  fallbackServer_ = plat::GetProfileString(kIniFileName, kUpdateSection, kFallbackServerKey, kFallbackServerDefault);
  FTPVespro->TimeOut = ParseTimeout(plat::GetProfileString(kIniFileName, kUpdateSection, kTimeoutKey, ""));
  FTPVespro->RequireTls = RequiresTls(plat::GetProfileString(kIniFileName, kUpdateSection, kSecurityKey, ""));
  FTPVespro->TlsCaFile = plat::GetProfileString(kIniFileName, kUpdateSection, kCaFileKey, "");
}

// A stale backup or archive goes before the download. A read-only backup
// (Windows refuses to delete one) loses that bit first, or the commit
// could not make the new backup.
void TFAtualizarVersaoBremtalor::RemoveStaleFiles() {
  const std::string backup = InInstall(kBackupName);
  if (plat::FileExists(backup)) {
    plat::SetReadOnly(backup, false);
    plat::DeleteFile(backup);
  }
  if (plat::FileExists(InInstall(kArchiveName))) plat::DeleteFile(InInstall(kArchiveName));
}

// The session's end never decides the update: a QUIT answered with an
// error, or not at all, or the reply of an aborted transfer read in its
// place, is only logged.
void TFAtualizarVersaoBremtalor::DisconnectQuietly() {
  try {
    FTPVespro->Disconnect();
  } catch (const std::exception& error) {
    log_->Write("erro ao desconectar (ignorado): " + std::string(error.what()));
  }
}

TFAtualizarVersaoBremtalor::InstallOutcome TFAtualizarVersaoBremtalor::InstallRelease(const std::string& archivePath,
                                                                                     std::string& detail) {
  CommitPlan plan;
  const InstallOutcome staged = StageRelease(archivePath, plan, detail);
  if (staged != InstallOutcome::Installed) {
    DiscardStaging(*journal_);
    log_->Write("versão recusada, nada foi alterado: " + detail);
    return staged;
  }
  log_->Write("versão verificada e preparada: " + std::to_string(plan.files.size()) + " arquivos");
  const auto started = std::chrono::steady_clock::now();
  const CommitResult result = CommitRelease(plan, *journal_, *log_);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  detail = result.file;
  switch (result.outcome) {
    case CommitOutcome::Committed:
      log_->Write("versão instalada: " + std::to_string(plan.files.size()) + " arquivos postos no lugar em " +
                  std::to_string(milliseconds) + " ms");
      return InstallOutcome::Installed;
    case CommitOutcome::InUse:
      return InstallOutcome::InUse;
    default:
      return InstallOutcome::Failed;
  }
}

// The archive is checked and extracted whole into the update area before a
// single installed file is touched.
TFAtualizarVersaoBremtalor::InstallOutcome TFAtualizarVersaoBremtalor::StageRelease(const std::string& archivePath,
                                                                                   CommitPlan& plan,
                                                                                   std::string& detail) {
  std::uint64_t releaseBytes = 0;
  try {
    // A delta's archive is open already, on the ranges fetched of it, and
    // its directory was compared with the manifest before any was fetched.
    if (!delta_) {
      ZipArchiver->FileName = archivePath;
      ZipArchiver->Open();
    }
    const zip::TZADirManager& directory = *ZipArchiver->DirManager();
    // A directory rebuilt from the local headers means the file did not arrive whole.
    if (directory.Recovered) throw plat::Exception("o arquivo não tem diretório central: chegou incompleto");
    for (std::int32_t i = 0; i < directory.Items.Count(); ++i) releaseBytes += directory.Items.ItemPtr(i).UncompressedSize();
    log_->Write("arquivo aberto: " + std::to_string(directory.Items.Count()) + " entradas, " +
                std::to_string(releaseBytes) + " bytes");
    if (manifest_ && !delta_ && !CheckDirectoryDigest(detail)) {
      ZipArchiver->Close();
      return InstallOutcome::Unverified;
    }
  } catch (const std::exception& error) {
    ZipArchiver->Close();
    detail = error.what();
    return InstallOutcome::Refused;
  }
  const auto freeBytes = plat::DiskFreeBytes(".");
  if (freeBytes && *freeBytes < releaseBytes + kSpareDiskBytes) {
    ZipArchiver->Close();
    detail = "espaço livre " + std::to_string(*freeBytes) + " bytes, necessário " +
             std::to_string(releaseBytes + kSpareDiskBytes);
    return InstallOutcome::NoSpace;
  }
  if (!ExtractIntoStaging(detail)) return InstallOutcome::Refused;
  if (manifest_ && !CheckStagedContents(detail)) return InstallOutcome::Unverified;
  PlanResult planned = PlanCommit();
  if (!planned.plan) {
    detail = planned.refusal;
    return InstallOutcome::Refused;
  }
  plan = std::move(*planned.plan);
  if (manifest_) plan.version = manifest_->version;
  // An archive made on MS-DOS or Windows carries no Unix modes.
  plat::MakeExecutable(StagedProgram(plan));
  SyncTree(InInstall(kStagingDirectory));
  plat::SyncDirectory(InInstall(kUpdateArea));
  return InstallOutcome::Installed;
}

// Extracts the open archive into "novo", with the journal saying so first.
bool TFAtualizarVersaoBremtalor::ExtractIntoStaging(std::string& detail) {
  plat::MakeDirectory(InInstall(kUpdateArea));
  plat::SyncDirectory(".");
  if (!journal_->Append({{kRecordStaging, {}}})) {
    ZipArchiver->Close();
    detail = "o diário da atualização não pôde ser gravado em " + InInstall(kJournalFile);
    return false;
  }
  ZipArchiver->ResetFailure();
  ZipArchiver->BaseDir = InInstall(kStagingDirectory);
  std::string failure;
  try {
    if (delta_) {
      plat::MakeDirectory(InInstall(kStagingDirectory));
      ExtractDelta(failure);
    } else {
      ZipArchiver->ExtractByMask(kExtractMask, kExtractAttributes, "");
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  ZipArchiver->BaseDir.clear();
  ZipArchiver->Close();
  if (failure.empty()) failure = ZipArchiver->Failure();
  detail = failure;
  return failure.empty();
}

// The user is told once (when there is something to tell), the program of
// the install is started, and the updater ends.
void TFAtualizarVersaoBremtalor::EndUpdate(const std::string& message) {
  if (!message.empty()) ShowMessage(message);
  StartProgram(*log_);
  SetCursor(plat::Cursor::Arrow);
  log_->Write("fim");
  plat::Application().Terminate();
}

}  // namespace app
