// Opening and closing an archive.
#include "platform/files.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// Restores a flag on every way out of a scope.
class TFlagRestorer {
 public:
  explicit TFlagRestorer(bool& flag) : flag_(flag), saved_(flag) {}
  ~TFlagRestorer() { flag_ = saved_; }
  TFlagRestorer(const TFlagRestorer&) = delete;
  TFlagRestorer& operator=(const TFlagRestorer&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

constexpr std::uint16_t kOpenForUpdate = plat::fmOpenReadWrite | plat::fmShareDenyWrite;
constexpr std::uint16_t kOpenForReading = plat::fmOpenRead | plat::fmShareDenyNone;

bool HasFileNamePart(const std::string& fileName) { return !plat::ExtractFileName(fileName).empty(); }

}  // namespace

void TBaseArchiver::Open() {
  if (!inMemory_ && !HasFileNamePart(FileName)) RaiseError(zeBlankFileNameOnOpen);
  if (inMemory_ || !VolumeFileExists(FileName)) return Open(plat::fmCreate);
  // Read/write when no one else is writing the file, else read-only. The
  // open itself decides: a separate probe could be overtaken by another
  // process between the probe and the open.
  try {
    Open(kOpenForUpdate);
  } catch (const plat::EFOpenError&) {
    Open(kOpenForReading);
  }
}

void TBaseArchiver::Open(std::uint16_t mode) {
  if (!inMemory_ && !HasFileNamePart(FileName)) RaiseError(zeBlankFileNameOnOpenMode);
  const bool reachable = mode == plat::fmCreate || VolumeFileExists(FileName) || spanningMode_ == smSpanning ||
                         IsRemovableDrive(FileName);
  if (!reachable) RaiseError(zeArchiveFileNotFound, {FileName});
  if (mode != plat::fmCreate && inMemory_) RaiseError(zeInMemoryCreateOnly);
  Close();
  callerOwnsStream_ = false;
  archiveFileMode_ = mode;
  if (mode == plat::fmCreate || inMemory_)
    OpenNewArchive();
  else
    OpenExistingArchive();
  isOpen_ = true;
  if (AfterOpen) AfterOpen(this);
}

void TBaseArchiver::OpenNewArchive() {
  if (inMemory_) {
    archiveStream_ = std::make_unique<plat::TMemoryStream>();
  } else {
    TZAVolumeNumberInfo first;
    first.SetFirst();
    currentVolume_ = first;
    OpenVolume(first);
  }
  currentVolume_.SetFirst();
  dirManager_ = std::make_unique<TZADirManager>(archiveStream_.get(), DirOwner(), true);
  if (!SFXStub.empty()) PlaceStub();
}

// A named stub is copied into the new archive's empty stream, in front of
// what will be written.
void TBaseArchiver::PlaceStub() {
  plat::TFileStream stub(SFXStub, plat::fmOpenRead | plat::fmShareDenyNone);
  const std::int64_t size = stub.Size();
  if (spanningMode_ != smNone) {
    const std::int64_t limit = SpanningOptions.VolumeSizeLimit(0);
    if (limit > 0 && size > limit) RaiseError(zeStubExceedsVolume);
  }
  archiveStream_->CopyFrom(stub, 0);
  dirManager_->StubOffset = size;
}

TZADirOwner TBaseArchiver::DirOwner() {
  TZADirOwner owner(Options);
  owner.multiVolume = [this] { return spanningMode_ != smNone; };
  owner.openVolume = [this](const TZAVolumeNumberInfo& volume) {
    OpenVolume(volume);
    return archiveStream_.get();
  };
  owner.currentVolumeNumber = [this] { return currentVolume_.Number; };
  return owner;
}

void TBaseArchiver::OpenExistingArchive() {
  spanningMode_ = smNone;
  currentVolume_.Reset();
  if (HasProgramExtension(FileName))
    OpenSelfExtractor();
  else
    OpenPlainArchive();
  if (!dirManager_->IsValidArchive(AcceptDamagedArchives) && !AcceptDamagedArchives) {
    ReleaseArchive();
    RaiseError(zeDamagedArchive);
  }
  dirManager_->ReadDirectory();
}

void TBaseArchiver::OpenPlainArchive() {
  TFlagRestorer restore(AcceptDamagedArchives);
  AcceptDamagedArchives = false;
  OpenUntilValidOrSingle();
}

// Looks for the last volume until one with an end record is found or the
// archive turns out to be a single file.
void TBaseArchiver::OpenUntilValidOrSingle() {
  bool valid;
  do {
    dirManager_.reset();
    currentVolume_.Reset();
    TZAVolumeNumberInfo last;
    last.SetLast();
    if (!VolumeFileExists(FileName) && IsRemovableDrive(FileName)) spanningMode_ = smSpanning;
    OpenVolume(last);
    CreateDirManager();
    valid = dirManager_->IsValidArchive(AcceptDamagedArchives);
    DetectVolumeMode();
  } while (!valid && spanningMode_ != smNone);
}

// A program without an end record may be the first part of a split archive
// whose last part lies beside it as <base>.ZIP.
void TBaseArchiver::OpenSelfExtractor() {
  TFlagRestorer restore(AcceptDamagedArchives);
  TZAVolumeNumberInfo last;
  last.SetLast();
  OpenVolume(last);
  CreateDirManager();
  AcceptDamagedArchives = false;
  if (dirManager_->IsValidArchive(AcceptDamagedArchives)) {
    DetectVolumeMode();
    return;
  }
  dirManager_.reset();
  spanningMode_ = smSplitting;
  if (VolumeFileExists(VolumeName(-1, false))) {
    currentVolume_.Reset();
    OpenVolume(last);
  }
  spanningMode_ = smNone;
  OpenUntilValidOrSingle();
}

void TBaseArchiver::CreateDirManager() {
  dirManager_ = std::make_unique<TZADirManager>(archiveStream_.get(), DirOwner(), false);
}

void TBaseArchiver::Close() {
  if (isOpen_) {
    try {
      EndUpdate();
      WriteEmptyDirectoryIfNew();
    } catch (...) {
      // Closing never fails: the archive is released whatever happened.
    }
    isOpen_ = false;
  }
  ReleaseArchive();
}

void TBaseArchiver::ReleaseArchive() {
  dirManager_.reset();
  if (callerOwnsStream_)
    static_cast<void>(archiveStream_.release());
  else
    archiveStream_.reset();
  openVolumeName_.clear();
}

// A new archive to which nothing was added becomes a valid empty archive.
void TBaseArchiver::WriteEmptyDirectoryIfNew() {
  if (archiveStream_ && dirManager_ && archiveStream_->Size() == 0) dirManager_->WriteDirectory(true);
}

void TBaseArchiver::SetInMemory(bool value) {
  if (value != inMemory_ && isOpen_) {
    if (inMemory_) {
      MoveArchiveToFile();
    } else {
      Close();
      inMemory_ = true;
      Open();
    }
  }
  inMemory_ = value;
}

void TBaseArchiver::MoveArchiveToFile() {
  if (FileName.empty()) RaiseError(zeBlankFileNameInMemory);
  // An archive still empty gets its end record first, or the file written
  // would hold no archive at all.
  WriteEmptyDirectoryIfNew();
  {
    plat::TFileStream file(FileName, plat::fmCreate);
    file.CopyFrom(*archiveStream_, 0);
  }
  Close();
  inMemory_ = false;
  Open();
}

}  // namespace zip
