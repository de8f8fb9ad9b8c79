// Delta updates: the release archive is read where it lies, on the server.
// Its directory (the tail of the file, then the central directory, by REST
// and RETR) says what each entry holds; the entries whose installed file
// differs are fetched alone, their byte ranges merged when near, and
// extracted from those ranges into the staging, beside the unchanged files
// carried over with the entry's date and attributes. Whatever cannot be
// done so (REST refused, a directory that can't be read or fails a check,
// more than half of the archive changed, anything that does not verify)
// falls back to downloading the whole archive; with a manifest, a directory
// or an entry that differs from it is refused as tampering.
#include <chrono>
#include <map>
#include <set>

#include "app/delta_plan.h"
#include "app/install_names.h"
#include "app/main_form.h"
#include "app/release_contents.h"
#include "app/update_settings.h"
#include "net/ftp_reply.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/sysutils.h"
#include "zip/extracted_metadata.h"
#include "zip/range_stream.h"
#include "zip/remote_archive.h"

namespace app {

namespace {

// An archive smaller than this is downloaded whole: the tail read for its
// directory would already be half of it.
constexpr std::int64_t kSmallestDeltaArchive = 2 * zip::kEndRecordSearchWindow;

// The first names of a list, for the log.
std::string FirstNames(const std::set<std::string>& names) {
  constexpr std::size_t kShown = 10;
  std::string text;
  std::size_t shown = 0;
  for (const std::string& name : names) {
    if (shown++ == kShown) return text + ", ...";
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::string Seconds(std::chrono::steady_clock::time_point since) {
  return plat::Format("%.2f s", std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
}

}  // namespace

TFAtualizarVersaoBremtalor::~TFAtualizarVersaoBremtalor() { EndDelta(); }

std::optional<TFAtualizarVersaoBremtalor::FetchOutcome> TFAtualizarVersaoBremtalor::AsFetchOutcome(
    DeltaOutcome outcome) {
  switch (outcome) {
    case DeltaOutcome::Fetched:
      return FetchOutcome::Delta;
    case DeltaOutcome::Unchanged:
      return FetchOutcome::Unchanged;
    case DeltaOutcome::Unverified:
      return FetchOutcome::Unverified;
    case DeltaOutcome::FullDownload:
      break;
  }
  return std::nullopt;
}

TFAtualizarVersaoBremtalor::DeltaOutcome TFAtualizarVersaoBremtalor::TryDelta(const std::string& server) {
  askedFile_.reset();
  // A download that broke is resumed: its bytes are there already.
  if (!deltaAllowed_ || plat::FileExists(InProgramDirectory(kPartialName))) return DeltaOutcome::FullDownload;
  const std::string remotePath = RemotePathFor(FTPVespro->UserID);
  askedFile_ = AskRemoteFile(server, remotePath);
  // The tail read for the directory would be most of a small archive.
  if (askedFile_->size < kSmallestDeltaArchive) return DeltaOutcome::FullDownload;
  // The gauge follows the entries' ranges only.
  const plat::TNotifyEvent gauge = FTPVespro->OnPacketRecvd;
  FTPVespro->OnPacketRecvd = nullptr;
  DeltaOutcome outcome = ReadRemoteDirectory(remotePath, askedFile_->size);
  FTPVespro->OnPacketRecvd = gauge;
  if (outcome == DeltaOutcome::Fetched) outcome = FetchChangedRanges();
  FTPVespro->OnPacketRecvd = gauge;
  if (outcome != DeltaOutcome::Fetched) EndDelta();
  return outcome;
}

TFAtualizarVersaoBremtalor::DeltaOutcome TFAtualizarVersaoBremtalor::ReadRemoteDirectory(
    const std::string& remotePath, std::int64_t size) {
  const auto started = std::chrono::steady_clock::now();
  delta_ = std::make_unique<Delta>();
  try {
    if (manifest_ && static_cast<std::uint64_t>(size) != manifest_->size)
      throw plat::Exception("o arquivo no servidor tem " + std::to_string(size) + " bytes, o manifesto diz " +
                            std::to_string(manifest_->size));
    plat::MakeDirectory(InInstall(kUpdateArea));
    delta_->stream = std::make_unique<zip::TRangeStream>(
        size,
        [this, remotePath](std::int64_t from, std::int64_t count, const zip::TRangeStream::TSink& sink) {
          FTPVespro->DownloadRange(remotePath, from, count, sink);
        },
        std::make_unique<plat::TFileStream>(InInstall(kRangesFile), plat::fmCreate));
    // A directory of more than half the archive is not worth reading so.
    zip::OpenRemoteArchive(*ZipArchiver, *delta_->stream, size / 2);
  } catch (const net::ERestartRefused& error) {
    log_->Write("atualização parcial impossível, o servidor recusou REST: " + net::WithoutLineEnd(error.what()));
    return DeltaOutcome::FullDownload;
  } catch (const std::exception& error) {
    log_->Write("atualização parcial impossível, diretório remoto ilegível: " + net::WithoutLineEnd(error.what()));
    return DeltaOutcome::FullDownload;
  }
  if (manifest_ && !CheckDirectoryDigest(refusal_)) return DeltaOutcome::Unverified;
  const zip::TZADirManager& directory = *ZipArchiver->DirManager();
  log_->Write("diretório remoto lido: " + std::to_string(directory.Items.Count()) + " entradas, " +
              std::to_string(delta_->stream->FetchedBytes()) + " bytes em " + Seconds(started));
  InstalledDigests digests(InInstall(kDigestCache));
  delta_->plan = PlanDelta(directory, ZipArchiver->Options, digests, manifest_ ? &*manifest_ : nullptr,
                           InInstall(kMetadataProbe), delta_->stream->Size());
  digests.Save();
  if (!delta_->plan.fallback.empty()) {
    log_->Write("atualização parcial impossível: " + delta_->plan.fallback);
    return DeltaOutcome::FullDownload;
  }
  if (delta_->plan.NothingChanged()) return DeltaOutcome::Unchanged;
  return DeltaOutcome::Fetched;
}

TFAtualizarVersaoBremtalor::DeltaOutcome TFAtualizarVersaoBremtalor::FetchChangedRanges() {
  const DeltaPlan& plan = delta_->plan;
  log_->Write(std::to_string(plan.extracted.size()) + " entradas mudaram (" + FirstNames(plan.extracted) + "), " +
              std::to_string(plan.carried.size()) + " copiadas da instalação: buscando " +
              std::to_string(plan.rangeBytes) + " bytes em " + std::to_string(plan.ranges.size()) + " trechos");
  const auto started = std::chrono::steady_clock::now();
  zip::TRangeStream& stream = *delta_->stream;
  const std::int64_t before = stream.FetchedBytes();
  std::int64_t done = 0;
  FTPVespro->OnPacketRecvd = [&](plat::TComponent*) {
    FollowTransfer(*GVespro, plan.rangeBytes, done + FTPVespro->ReceivedBytes());
  };
  try {
    for (const ByteRange& range : plan.ranges) {
      stream.Fetch(range.from, range.count);
      done += range.count;
    }
  } catch (const std::exception& error) {
    log_->Write("atualização parcial interrompida: " + net::WithoutLineEnd(error.what()));
    return DeltaOutcome::FullDownload;
  }
  FollowTransfer(*GVespro, plan.rangeBytes, plan.rangeBytes);
  log_->Write("trechos buscados: " + std::to_string(stream.FetchedBytes() - before) + " bytes em " + Seconds(started));
  return DeltaOutcome::Fetched;
}

// The changed entries come from the fetched ranges; the files whose content
// is unchanged are copied from the install with the entry's date and
// attributes, as their extraction would have made them.
bool TFAtualizarVersaoBremtalor::ExtractDelta(std::string& detail) {
  ZipArchiver->ExtractByNames(delta_->plan.extracted);
  detail = ZipArchiver->Failure();
  if (!detail.empty()) return false;
  const zip::TZADirManager& directory = *ZipArchiver->DirManager();
  for (const CarriedFile& carried : delta_->plan.carried) {
    const std::string staged = InInstall(std::string(kStagingDirectory) + "/" + carried.name);
    plat::ForceDirectories(plat::ExtractFilePath(staged));
    {
      plat::TFileStream from(InInstall(carried.installed), plat::fmOpenRead | plat::fmShareDenyNone);
      plat::TFileStream to(staged, plat::fmCreate);
      to.CopyFrom(from, 0);
    }
    zip::ApplyExtractedFileMetadata(staged, directory.Items.ItemPtr(carried.index), ZipArchiver->Options);
  }
  return true;
}

// What the staging and the install together hold of the release, as a
// manifest lists it.
std::vector<ManifestFile> TFAtualizarVersaoBremtalor::DescribeDeltaRelease() {
  std::map<std::string, ManifestFile> release;
  for (const ManifestFile& file : delta_->plan.kept) release[file.name] = file;
  for (const ManifestFile& file : DescribeTree(InInstall(kStagingDirectory))) release[file.name] = file;
  std::vector<ManifestFile> files;
  for (auto& [name, file] : release) files.push_back(std::move(file));
  return files;
}

bool TFAtualizarVersaoBremtalor::EndDelta() {
  if (!delta_) return false;
  if (ZipArchiver) ZipArchiver->Close();
  delta_.reset();
  plat::DeleteFile(InInstall(kRangesFile));
  return true;
}

}  // namespace app
