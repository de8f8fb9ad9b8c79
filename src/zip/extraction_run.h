// The state of one extraction run, owned by the run and handed to each step:
// how many items were selected and are done, whether the run is cancelled or
// the current item skipped, how far the current item's decoding has come,
// and what the run keeps until it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/contained_files.h"
#include "platform/file_stream.h"
#include "zip/buffered_reader.h"

namespace zip {

// A directory entry's mode, applied once its contents are written.
struct PendingDirectoryMode {
  std::string base;
  std::string relative;
  std::uint32_t attributes;
  std::uint16_t versionMadeBy;
};

class ExtractionRun {
 public:
  // A run over `selectedCount` items reports the decoding's progress; a
  // single item decoded outside a run (`reportsProgress` false) does not.
  ExtractionRun(std::int32_t selectedCount, bool reportsProgress)
      : selectedCount_(selectedCount), reportsProgress_(reportsProgress) {}
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // Raises an event that may cancel the run, handing it the run's cancel
  // flag, and tells whether the run is cancelled. An event without a handler
  // clears the flag it is handed: a cancel from before survives it.
  template <class Event>
  bool Raise(const Event& event) {
    const bool before = cancelled_;
    event(cancelled_);
    cancelled_ = cancelled_ || before;
    return cancelled_;
  }
  bool Cancelled() const { return cancelled_; }

  std::int32_t SelectedCount() const { return selectedCount_; }
  void CountProcessed() { ++processedCount_; }
  bool ReportsProgress() const { return reportsProgress_; }

  // A new item is decoded: `compressedSize` stored bytes, none consumed yet.
  void BeginItem(std::uint64_t compressedSize) {
    skipCurrentItem_ = false;
    itemProgressDone_ = 0;
    itemProgressTotal_ = static_cast<long double>(compressedSize);
  }
  // `consumed` stored bytes of the current item are done: its share of them,
  // and the share of the whole run (0..1 each).
  double ItemShare(std::uint64_t consumed) {
    itemProgressDone_ = static_cast<long double>(consumed);
    return static_cast<double>(itemProgressDone_ / itemProgressTotal_);
  }
  double RunShare(double itemShare) const {
    const double selected = selectedCount_ > 0 ? selectedCount_ : 1;
    return (itemShare + processedCount_) / selected;
  }

  // The password prompt was answered with "skip": the item's output goes.
  void SkipCurrentItem() { skipCurrentItem_ = true; }
  bool CurrentItemSkipped() const { return skipCurrentItem_; }

  // The directory the last extracted file went into, kept open for the
  // next file of the run; let go of when the run ends.
  std::shared_ptr<plat::TContainedDirectory> keptDirectory;
  std::vector<PendingDirectoryMode> pendingDirectoryModes;

  // The archive read in large blocks while the run lasts: small items one
  // after the other come from one read of the stream. Another stream or
  // volume than the last one's gets a fresh reader.
  TBufferedReader& ArchiveReader(plat::TStream* stream, std::int32_t volume) {
    if (!archiveReader_ || archiveReader_->Stream() != stream || archiveReaderVolume_ != volume) {
      archiveReader_ = std::make_unique<TBufferedReader>(stream, 0, TBufferedReader::kEntryBlock);
      archiveReaderVolume_ = volume;
    }
    return *archiveReader_;
  }

 private:
  std::int32_t selectedCount_;
  std::int32_t processedCount_ = 0;
  bool reportsProgress_;
  bool cancelled_ = false;
  bool skipCurrentItem_ = false;
  long double itemProgressDone_ = 0;   // compressed bytes of the current item consumed so far
  long double itemProgressTotal_ = 0;  // the current item's compressed size
  std::unique_ptr<TBufferedReader> archiveReader_;
  std::int32_t archiveReaderVolume_ = 0;
};

}  // namespace zip
