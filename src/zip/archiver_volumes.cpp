// The volumes of an archive: their names, how many there are, and making one
// of them the archive stream.
#include "platform/files.h"
#include "platform/sysutils.h"
#include "platform/volume_labels.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

struct NameParts {
  std::string directory;  // with its trailing delimiter
  std::string base;
  std::string extension;  // with its dot
};

NameParts SplitName(const std::string& fileName) {
  NameParts parts;
  parts.directory = plat::ExtractFilePath(fileName);
  const std::string name = plat::ExtractFileName(fileName);
  const std::size_t dot = name.rfind('.');
  parts.base = name.substr(0, dot);
  if (dot != std::string::npos) parts.extension = name.substr(dot);
  return parts;
}

// The label of each disk of a spanned archive being written, with the
// volume's 1-based number.
constexpr const char* kSpannedDiskLabel = "pkback# %.3d";

bool ContainsProgramSuffix(const std::string& text) {
  return plat::LowerCaseAscii(text).find(".exe") != std::string::npos;
}

}  // namespace

bool TBaseArchiver::VolumeFileExists(const std::string& name) {
  return plat::FileExists(plat::ResolveNameCaseInsensitive(name));
}

bool TBaseArchiver::IsRemovableDrive(const std::string& name) {
  return plat::IsRemovableDrive(plat::FileExists(name) ? name : plat::ExtractFilePath(name));
}

bool TBaseArchiver::HasProgramExtension(const std::string& name) {
  return ContainsProgramSuffix(SplitName(name).extension);
}

bool TBaseArchiver::IsSelfExtractor() const {
  return (dirManager_ && dirManager_->StubOffset != 0) || !SFXStub.empty() || HasProgramExtension(FileName);
}

std::string TBaseArchiver::VolumeName(std::int32_t number, bool probe) const {
  const NameParts parts = SplitName(FileName);
  const bool selfExtractor = IsSelfExtractor();
  const std::string numbered = parts.directory + parts.base + plat::Format("_%.3u", static_cast<unsigned>(number + 1)) +
                               (selfExtractor ? ".exe" : parts.extension);
  const bool advanced = SpanningOptions.AdvancedNaming;
  if (spanningMode_ == smSpanning) {
    if (number < 0) return FileName;
    // Every disk may hold a file of the archive's own name.
    const std::string built = advanced ? numbered : FileName;
    if (probe && !VolumeFileExists(built)) {
      const std::string other = advanced ? FileName : numbered;
      if (VolumeFileExists(other)) return other;
    }
    return built;
  }
  if (spanningMode_ == smSplitting) {
    if (number < 0) return selfExtractor ? parts.directory + parts.base + ".ZIP" : FileName;
    if (number == 0 && selfExtractor) return parts.directory + parts.base + ".exe";
    return advanced ? numbered : parts.directory + parts.base + plat::Format(".Z%.2d", number + 1);
  }
  return FileName;
}

void TBaseArchiver::DetectVolumeMode() {
  const TEndOfCentralDir& end = dirManager_->EndRecord;
  if (end.Signature == 0) {
    spanningMode_ = IsRemovableDrive(FileName) ? smSpanning : smNone;
    return;
  }
  // A saturated disk number means disk 0, as when the directory is read.
  const std::int32_t thisDisk = end.ThisDisk == kSaturated16 ? 0 : end.ThisDisk;
  if (dirManager_->IsValidArchive(AcceptDamagedArchives) && thisDisk == 0) {
    spanningMode_ = smNone;
    return;
  }
  spanningMode_ = smSplitting;
  if (VolumeFileExists(VolumeName(thisDisk - 1, false))) {
    if (thisDisk == 0) spanningMode_ = smNone;
    return;
  }
  SpanningOptions.AdvancedNaming = !SpanningOptions.AdvancedNaming;
  if (VolumeFileExists(VolumeName(thisDisk - 1, false))) return;
  SpanningOptions.AdvancedNaming = !SpanningOptions.AdvancedNaming;
  const bool singleFile = ContainsProgramSuffix(FileName) || (thisDisk == 0 && !IsRemovableDrive(FileName));
  spanningMode_ = singleFile ? smNone : smSpanning;
}

void TBaseArchiver::OpenVolume(const TZAVolumeNumberInfo& volume) {
  if (archiveFileMode_ == plat::fmCreate && spanningMode_ != smNone) {
    CreateVolume(volume);
    return;
  }
  if (spanningMode_ == smNone) {
    if (!archiveStream_) ReplaceArchiveStream(FileName, currentVolume_);
    currentVolume_.Number = volume.Number;
    currentVolume_.Kind = volume.Kind;
    return;
  }
  if (archiveStream_ && currentVolume_.SameVolume(volume)) return;
  RequestVolume(volume);
}

// The request event follows the request's kind: the first or the last
// volume, or one asked for by number (by the directory or by data running on
// into the next volume), whichever volume that number turns out to be.
void TBaseArchiver::RequestVolume(const TZAVolumeNumberInfo& volume) {
  for (;;) {
    std::string name = FileName;
    bool cancel = false;
    if (volume.Kind == vkFirst)
      DoRequestFirstVolume(name, cancel);
    else if (volume.Kind == vkLast)
      DoRequestLastVolume(name, cancel);
    else
      DoRequestMiddleVolume(volume, name, cancel);
    if (cancel) RaiseError(zeVolumeRequestCancelled);
    if (VolumeFileExists(name) || archiveFileMode_ == plat::fmCreate) {
      ReplaceArchiveStream(name, volume);
      return;
    }
  }
}

void TBaseArchiver::CreateVolume(const TZAVolumeNumberInfo& volume) {
  CloseArchiveStream();
  const std::int64_t limit = SpanningOptions.VolumeSizeLimit(volume.Number);
  for (;;) {
    std::string name = FileName;
    bool cancel = false;
    DoRequestBlankVolume(volume.Number, name, cancel);
    if (cancel) RaiseError(zeVolumeRequestCancelled);
    const auto free = static_cast<std::int64_t>(plat::DiskFreeBytes(plat::ExtractFilePath(name)).value_or(0));
    if (free > kMinVolumeSize && (limit <= 0 || free >= limit)) {
      ReplaceArchiveStream(name, volume);
      if (spanningMode_ == smSpanning) LabelDisk(name, volume.Number);
      return;
    }
    DoDiskFull(volume.Number, name, cancel);
    if (cancel) RaiseError(zeVolumeRequestCancelled);
  }
}

// A disk that keeps its old label still holds the volume: the label only
// helps the user sort the disks, so a refusal is not an error.
void TBaseArchiver::LabelDisk(const std::string& name, std::int32_t number) {
  const std::string label = plat::Format(kSpannedDiskLabel, number + 1);
  static_cast<void>(plat::CurrentVolumeLabels().SetLabel(plat::ExtractFilePath(name), label));
}

// The old stream goes first: the same file may be opened again (every disk
// of a spanned archive has the archive's name), and its sharing lock must not
// stand in the way.
// The directory reads and writes the archive's own stream, so it follows
// the new one, also when a caller opened the volume itself.
void TBaseArchiver::ReplaceArchiveStream(const std::string& name, const TZAVolumeNumberInfo& volume) {
  CloseArchiveStream();
  openVolumeName_.clear();
  archiveStream_ = std::make_unique<plat::TFileStream>(plat::ResolveNameCaseInsensitive(name), archiveFileMode_);
  if (dirManager_ && !dirManager_->Stream) dirManager_->Stream = archiveStream_.get();
  openVolumeName_ = name;
  currentVolume_ = volume;
}

// A directory on the stream let go of is left on none (never on a freed one)
// until the next volume opens.
void TBaseArchiver::CloseArchiveStream() {
  if (dirManager_ && dirManager_->Stream == archiveStream_.get()) dirManager_->Stream = nullptr;
  archiveStream_.reset();
}

}  // namespace zip
