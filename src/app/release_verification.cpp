// Signed releases. With keys built in, the updater installs only what the
// maker signed: the manifest beside the archive must bear the signature of
// a trusted key, must not have expired, must not name an older release than
// the installed one (the same release: nothing to download), and the
// archive must arrive with exactly its size and SHA-256, hashed as it
// arrives; its central directory and every extracted file are compared with
// the manifest before the commit. Whatever does not match is refused,
// never installed unverified.
#include <chrono>
#include <vector>

#include "app/install_names.h"
#include "app/installed_version.h"
#include "app/main_form.h"
#include "app/release_contents.h"
#include "app/update_settings.h"
#include "net/ftp_reply.h"
#include "platform/byte_text.h"
#include "platform/durable_files.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/key_files.h"

namespace app {

namespace {

// A clock that is somewhat behind does not make a fresh manifest stale.
constexpr std::int64_t kClockSkewSeconds = 3600;

std::string Utc(std::time_t when) { return FormatUtc(when); }

}  // namespace

bool TFAtualizarVersaoBremtalor::LoadTrustedKeys() {
  if (TrustedKeys.empty()) return true;
  try {
    trustedKeys_ = plat::ParsePublicKeys(TrustedKeys);
  } catch (const plat::EKeyFileError& error) {
    refusal_ = "as chaves públicas embutidas não puderam ser lidas: " + std::string(error.what());
    return false;
  }
  std::string ids;
  for (const plat::P256PublicKey& key : trustedKeys_) ids += (ids.empty() ? "" : ", ") + KeyId(key);
  log_->Write("versões assinadas exigidas; chaves confiáveis: " + ids);
  return true;
}

TFAtualizarVersaoBremtalor::FetchOutcome TFAtualizarVersaoBremtalor::FetchVerifiedRelease(
    const std::string& server, const std::string& archivePath) {
  SignedManifest fetched;
  FetchOutcome outcome = FetchManifest(fetched);
  if (outcome == FetchOutcome::Downloaded) outcome = CheckManifest(fetched.manifest);
  if (outcome != FetchOutcome::Downloaded) return outcome;
  manifest_ = fetched.manifest;
  if (const auto delta = AsFetchOutcome(TryDelta(server))) return *delta;
  std::string mismatch;
  outcome = FetchArchiveAgainst(server, archivePath, mismatch);
  if (mismatch.empty()) return outcome;
  // A release may have been published meanwhile: its manifest, fetched
  // once more, is the only other one the archive may match.
  log_->Write("o arquivo não confere com o manifesto (" + mismatch + "): buscando o manifesto de novo");
  SignedManifest again;
  outcome = FetchManifest(again);
  if (outcome == FetchOutcome::Downloaded) outcome = CheckManifest(again.manifest);
  if (outcome != FetchOutcome::Downloaded) return outcome;
  if (again.manifest == *manifest_) {
    refusal_ = "o arquivo não confere com o manifesto: " + mismatch;
    return FetchOutcome::Unverified;
  }
  manifest_ = again.manifest;
  log_->Write("novo manifesto publicado entretanto: versão " + std::to_string(manifest_->version));
  outcome = FetchArchiveAgainst(server, archivePath, mismatch);
  if (mismatch.empty()) return outcome;
  refusal_ = "o arquivo não confere com o manifesto: " + mismatch;
  return FetchOutcome::Unverified;
}

// Downloaded: the manifest is read and signed by a trusted key. Failed:
// the server broke off (another server may do). Unverified: anything else.
TFAtualizarVersaoBremtalor::FetchOutcome TFAtualizarVersaoBremtalor::FetchManifest(SignedManifest& manifest) {
  const std::string remotePath = ManifestPathFor(RemotePathFor(FTPVespro->UserID));
  const std::string local = InInstall(kManifestDownload);
  plat::MakeDirectory(InInstall(kUpdateArea));
  plat::DeleteFile(local);
  std::uint64_t received = 0;
  FTPVespro->OnDataReceived = [&received](plat::TComponent*, const char*, std::size_t size) {
    received += size;
    if (received > kMaxManifestBytes)
      throw EManifestError("manifesto com mais de " + std::to_string(kMaxManifestBytes) + " bytes");
  };
  // The gauge follows the archive only.
  const plat::TNotifyEvent gauge = FTPVespro->OnPacketRecvd;
  FTPVespro->OnPacketRecvd = nullptr;
  const auto restoreEvents = [&] {
    FTPVespro->OnDataReceived = nullptr;
    FTPVespro->OnPacketRecvd = gauge;
  };
  std::string text;
  try {
    FTPVespro->DownloadFile(remotePath, local);
    restoreEvents();
    // One byte more than allowed tells the parser it is too long.
    text = plat::ReadFileStart(local, static_cast<std::int64_t>(kMaxManifestBytes) + 1);
  } catch (const EManifestError& error) {
    restoreEvents();
    plat::DeleteFile(local);
    refusal_ = error.what();
    return FetchOutcome::Unverified;
  } catch (const std::exception& error) {
    restoreEvents();
    plat::DeleteFile(local);
    const std::string reason = net::WithoutLineEnd(error.what());
    log_->Write("falha ao descarregar o manifesto " + remotePath + ": " + reason);
    if (net::IsBrokenTransfer(error)) return FetchOutcome::Failed;
    refusal_ = "manifesto " + remotePath + " ausente ou ilegível: " + reason;
    return FetchOutcome::Unverified;
  }
  plat::DeleteFile(local);
  try {
    manifest = ParseManifest(text);
    CheckSignature(manifest, trustedKeys_);
  } catch (const EManifestError& error) {
    refusal_ = error.what();
    return FetchOutcome::Unverified;
  }
  log_->Write("manifesto " + remotePath + " (" + std::to_string(text.size()) + " bytes) assinado pela chave " +
              manifest.keyId + ": versão " + std::to_string(manifest.manifest.version) + ", válido até " +
              Utc(manifest.manifest.expires));
  return FetchOutcome::Downloaded;
}

// Downloaded: a release to fetch; UpToDate: the installed one.
TFAtualizarVersaoBremtalor::FetchOutcome TFAtualizarVersaoBremtalor::CheckManifest(const ReleaseManifest& manifest) {
  const std::time_t now = std::time(nullptr);
  const std::optional<std::int64_t> installed = ReadInstalledVersion();
  if (manifest.archive != kArchiveName)
    refusal_ = "o manifesto é do arquivo \"" + manifest.archive + "\", não de " + kArchiveName;
  else if (static_cast<std::int64_t>(manifest.expires) + kClockSkewSeconds < static_cast<std::int64_t>(now))
    refusal_ = "manifesto vencido em " + Utc(manifest.expires) + " (agora " + Utc(now) + ")";
  else if (installed && manifest.version < *installed)
    refusal_ = "a versão " + std::to_string(manifest.version) + " do servidor é anterior à instalada (" +
               std::to_string(*installed) + "): retrocesso recusado";
  else if (installed && manifest.version == *installed) {
    manifest_ = manifest;
    return FetchOutcome::UpToDate;
  } else
    return FetchOutcome::Downloaded;
  return FetchOutcome::Unverified;
}

// Downloads the archive with the bytes hashed as they arrive and compares
// it with manifest_; `mismatch` says how it differs (empty: it matches, or
// the download failed, which the outcome tells).
TFAtualizarVersaoBremtalor::FetchOutcome TFAtualizarVersaoBremtalor::FetchArchiveAgainst(
    const std::string& server, const std::string& archivePath, std::string& mismatch) {
  mismatch.clear();
  FTPVespro->OnDataReceived = [this](plat::TComponent*, const char* data, std::size_t size) {
    archiveHash_->Update(data, size);
    archiveBytes_ += size;
    if (archiveBytes_ > manifest_->size)
      throw EManifestError("mais bytes que os " + std::to_string(manifest_->size) + " do manifesto (recebidos " +
                           std::to_string(archiveBytes_) + ")");
  };
  bool downloaded = false;
  try {
    downloaded = DownloadFrom(server, archivePath);
  } catch (const EManifestError& error) {
    mismatch = error.what();
  } catch (const std::exception& error) {
    log_->Write("falha ao descarregar o arquivo: " + std::string(error.what()));
  }
  FTPVespro->OnDataReceived = nullptr;
  if (!mismatch.empty()) return FetchOutcome::Unverified;
  if (!downloaded) return FetchOutcome::Failed;
  const plat::Sha256Digest digest = archiveHash_->Final();
  if (archiveBytes_ != manifest_->size)
    mismatch = std::to_string(archiveBytes_) + " bytes em vez de " + std::to_string(manifest_->size);
  else if (digest != manifest_->sha256)
    mismatch = "SHA-256 " + plat::HexOf(digest) + " em vez de " + plat::HexOf(manifest_->sha256);
  if (!mismatch.empty()) {
    plat::DeleteFile(archivePath);
    return FetchOutcome::Unverified;
  }
  log_->Write("arquivo conferido com o manifesto: " + std::to_string(archiveBytes_) + " bytes, SHA-256 " +
              plat::HexOf(digest));
  return FetchOutcome::Downloaded;
}

// The hash covers the whole file: the bytes a resumed download keeps are
// hashed before the new ones arrive.
void TFAtualizarVersaoBremtalor::StartArchiveHash(const std::string& partialPath, std::int64_t restartAt) {
  archiveHash_ = std::make_unique<plat::TSha256>();
  archiveBytes_ = restartAt > 0 ? static_cast<std::uint64_t>(plat::HashFile(*archiveHash_, partialPath, 0, restartAt)) : 0;
}

// A delta's directory is hashed as fetched, a downloaded archive's in its file.
bool TFAtualizarVersaoBremtalor::CheckDirectoryDigest(std::string& detail) {
  const std::int64_t start = CentralDirectoryStart(*ZipArchiver->DirManager());
  const plat::Sha256Digest digest =
      delta_ ? DigestFrom(*delta_->stream, start) : DigestFrom(ZipArchiver->FileName, start);
  if (digest == manifest_->directory) return true;
  detail = "o diretório central não confere com o manifesto: SHA-256 " + plat::HexOf(digest);
  return false;
}

bool TFAtualizarVersaoBremtalor::CheckStagedContents(std::string& detail) {
  try {
    detail = CompareContents(manifest_->files,
                             delta_ ? DescribeDeltaRelease() : DescribeTree(InInstall(kStagingDirectory)));
  } catch (const std::exception& error) {
    detail = error.what();
  }
  if (!detail.empty()) return false;
  log_->Write("conteúdo extraído conferido com o manifesto: " + std::to_string(manifest_->files.size()) + " nomes");
  return true;
}

}  // namespace app
