// The archiver's side of decoding one item (DecodeItem): its local header,
// its data read across volumes, the password prompt and the progress events,
// given as the DecodeHost that item_decoder.cpp decodes through.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/process.h"
#include "zip/archiver.h"
#include "zip/decode_host.h"
#include "zip/dir_manager.h"
#include "zip/extraction_run.h"
#include "zip/item_decoder.h"
#include "zip/pkware_crypt.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// The memory status changes slowly; asking the system for every one of
// many small items would cost more than decoding them.
std::uint64_t RecentAvailableMemory() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kFreshFor = std::chrono::seconds(1);
  static std::mutex mutex;
  static Clock::time_point asked;
  static std::uint64_t available = 0;
  const std::lock_guard lock(mutex);
  const Clock::time_point now = Clock::now();
  if (available == 0 || now - asked > kFreshFor) {
    available = plat::AvailablePhysicalMemory();
    asked = now;
  }
  return available;
}

}  // namespace

class TBaseArchiver::DecodeSession : public DecodeHost {
 public:
  DecodeSession(TBaseArchiver& archiver, ExtractionRun& run, const TDirItem& item, plat::TStream& output)
      : archiver_(archiver), run_(run), item_(item), output_(output) {}

  // The item's coding, from its directory entry and its local header, read
  // through the run's block reader of the item's volume. Empty when the
  // header is missing or cut short.
  std::optional<ItemCoding> ReadCoding() {
    reader_ = &run_.ArchiveReader(archiver_.ArchiveStream(), archiver_.CurrentVolume().Number);
    reader_->Seek(static_cast<std::int64_t>(item_.LocalHeaderPosition()));
    std::uint8_t raw[TLocalFileHeader::kSize];
    if (ReadStored(raw, sizeof raw) != sizeof raw) return std::nullopt;
    const auto local = ParseRecord<TLocalFileHeader>(raw);
    if (local.Signature != kLocalFileHeaderSignature) return std::nullopt;
    localLength_ = TLocalFileHeader::kSize + std::uint64_t{local.FileNameLength} + local.ExtraFieldLength;
    if (!Skip(std::uint64_t{local.FileNameLength} + local.ExtraFieldLength)) return std::nullopt;
    const TCentralDirHeader& central = item_.CentralDir;
    ItemCoding coding;
    coding.method = central.Method;
    coding.versionNeeded = central.VersionNeeded;
    coding.encrypted = (central.Flags & kFlagEncrypted) != 0;
    coding.compressedSize = item_.CompressedSize();
    coding.uncompressedSize = item_.UncompressedSize();
    coding.compressedSize32 = central.CompressedSize;
    coding.uncompressedSize32 = central.UncompressedSize;
    coding.crc = central.Crc32;
    coding.checkByte = EncryptionCheckByte(local.Flags, local.LastModTime, local.Crc32);
    coding.engine = archiver_.InflateWith;
    return coding;
  }

  // A stream that brings fewer bytes than asked is asked again; only where
  // it brings none does the data go on in the next volume, or end.
  std::size_t ReadStored(std::uint8_t* buffer, std::size_t length) override {
    std::size_t done = 0;
    while (done < length) {
      const std::size_t got = reader_->ReadUpTo(buffer + done, length - done);
      done += got;
      if (got == 0 && !NextVolume()) break;
    }
    return done;
  }

  std::size_t WriteDecoded(const std::uint8_t* data, std::size_t length) override {
    const auto taken = static_cast<std::size_t>(output_.Write(data, static_cast<std::int64_t>(length)));
    if (taken < length && !writeFailed_) {
      writeFailed_ = true;
      writeFailure_ = output_.WriteFailure();
    }
    return taken;
  }

  // The output took fewer bytes than given; the system's reason, when known.
  bool WriteFailed() const { return writeFailed_; }
  const std::string& WriteFailureReason() const { return writeFailure_; }

  // With the local header's real lengths, the entry's bytes run past where
  // the next entry or the directory begins.
  bool OverrunsItsExtent() const {
    const std::uint64_t limit = item_.ExtentLimit;
    const std::uint64_t start = item_.LocalHeaderPosition();
    if (limit == 0) return false;
    if (start > limit || localLength_ > limit - start) return true;
    return item_.CompressedSize() > limit - start - localLength_;
  }

  bool ReportProgress(std::uint64_t consumed) override {
    if (!run_.ReportsProgress()) return false;
    const double share = run_.ItemShare(consumed);
    const auto operation = static_cast<TZAProcessOperation>(item_.Operation);
    if (run_.Raise([&](bool& cancel) {
          archiver_.DoFileProgress(item_.FileName, share * 100, operation, ppRunning, cancel);
        }))
      return true;
    return run_.Raise([&](bool& cancel) {
      archiver_.DoOverallProgress(run_.RunShare(share) * 100, operation, ppRunning, cancel);
    });
  }

  bool RequestPassword(std::string& password) override {
    bool skip = archiver_.suppressPasswordEvent;
    if (!skip) archiver_.DoPassword(item_.FileName, password, skip);
    if (skip) run_.SkipCurrentItem();
    return !skip;
  }

  std::uint64_t AvailableMemory() override { return RecentAvailableMemory(); }

 private:
  bool Skip(std::uint64_t count) {
    std::uint8_t scratch[4096];
    while (count > 0) {
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
      if (ReadStored(scratch, step) != step) return false;
      count -= step;
    }
    return true;
  }

  // Data that runs on past the end of a volume continues at the start of the
  // next one; a volume that can't be had ends the data.
  bool NextVolume() {
    TZADirManager& directory = *archiver_.DirManager();
    const TZAVolumeNumberInfo& current = archiver_.CurrentVolume();
    if (archiver_.SpanningMode() == smNone || current.IsLast() || current.Number < 0) return false;
    TZAVolumeNumberInfo next;
    next.LastNumber = directory.LastVolumeNumber;
    next.SetNumber(current.Number + 1);
    try {
      directory.SwitchVolume(next);
    } catch (const EZAException&) {
      return false;
    }
    reader_ = &run_.ArchiveReader(archiver_.ArchiveStream(), archiver_.CurrentVolume().Number);
    reader_->Seek(0);
    return true;
  }

  TBaseArchiver& archiver_;
  ExtractionRun& run_;
  const TDirItem& item_;
  plat::TStream& output_;
  TBufferedReader* reader_ = nullptr;  // the run's reader of the current volume
  std::uint64_t localLength_ = 0;  // the local header with its name and extra field
  bool writeFailed_ = false;
  std::string writeFailure_;
};

void TBaseArchiver::DecodeItem(std::int32_t index, plat::TStream& output) {
  ExtractionRun single(1, false);
  DecodeItem(index, output, single);
}

void TBaseArchiver::DecodeItem(std::int32_t index, plat::TStream& output, ExtractionRun& run) {
  CheckActive();
  TZADirArray& items = dirManager_->Items;
  if (index < 0 || index >= items.Count()) RaiseError(zeDecodeItemIndex);
  const TDirItem& item = items.ItemPtr(index);
  if (item.Overlaps) RaiseError(zeOverlappingEntry);
  TZAVolumeNumberInfo volume;
  volume.LastNumber = dirManager_->LastVolumeNumber;
  volume.SetNumber(static_cast<std::int32_t>(item.DiskNumber()));
  dirManager_->SwitchVolume(volume);

  DecodeSession session(*this, run, item, output);
  run.BeginItem(item.CompressedSize());
  const std::optional<ItemCoding> coding = session.ReadCoding();
  if (coding && session.OverrunsItsExtent()) RaiseError(zeOverlappingEntry);
  const DecodeOutcome outcome =
      coding ? DecodeItemData(*coding, Password, session) : DecodeOutcome::kCheckFailed;
  // Refused outright, without the component's name.
  if (outcome == DecodeOutcome::kDeflate64) throw EZAException(zeDeflate64);
  // A full disk is not a damaged archive: the user must learn to free space.
  if (session.WriteFailed() && !run.Cancelled()) {
    const std::string& reason = session.WriteFailureReason();
    RaiseError(zeWriteToStream, {reason.empty() ? std::string("the output took fewer bytes than given") : reason});
  }
  if (outcome == DecodeOutcome::kCheckFailed && !ExtractCorruptedFiles && !run.Cancelled() &&
      !run.CurrentItemSkipped())
    RaiseError(zeCorruptedData);
}

}  // namespace zip
