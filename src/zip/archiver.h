// The archiver component: TBaseArchiver holds the properties, options,
// events and the open/close lifecycle of an archive; TZipArchiver is its zip
// flavour. The archive's directory is held by a TZADirManager while open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/file_stream.h"
#include "zip/inflater.h"
#include "zip/volumes.h"
#include "zip/za_options.h"
#include "zip/za_types.h"

namespace zip {

class TZADirManager;
struct TZADirOwner;
class ExtractionRun;

using plat::TComponent;

using TZAFileProgressEvent = std::function<void(TComponent* sender, const std::string& fileName, double progress,
                                                TZAProcessOperation operation, TZAProgressPhase phase, bool& cancel)>;
using TZAProgressEvent = std::function<void(TComponent* sender, double progress, TZAProcessOperation operation,
                                            TZAProgressPhase phase, bool& cancel)>;
using TZACopyTempFileProgressEvent =
    std::function<void(TComponent* sender, double progress, TZAProgressPhase phase, bool& cancel)>;
using TZAConfirmOverwriteEvent = std::function<void(TComponent* sender, const std::string& sourceFileName,
                                                    std::string& destFileName, bool& confirm)>;
using TZAConfirmProcessFileEvent = std::function<void(TComponent* sender, const std::string& fileName,
                                                      TZAProcessOperation operation, bool& confirm)>;
using TZAOnPasswordEvent = std::function<void(TComponent* sender, const std::string& fileName,
                                              std::string& newPassword, bool& skipFile)>;
using TZAProcessFileFailureEvent =
    std::function<void(TComponent* sender, const std::string& fileName, TZAProcessOperation operation,
                       std::int32_t nativeError, std::int32_t errorCode, const std::string& errorMessage,
                       TZAAction& action)>;
// Volume numbers handed to the volume events are 1-based.
using TZAOnRequestBlankVolumeEvent =
    std::function<void(TComponent* sender, std::int32_t volumeNumber, std::string& volumeFileName, bool& cancel)>;
using TZAOnRequestFirstVolumeEvent =
    std::function<void(TComponent* sender, std::string& volumeFileName, bool& cancel)>;
using TZAOnRequestLastVolumeEvent = TZAOnRequestFirstVolumeEvent;
using TZAOnRequestMiddleVolumeEvent = TZAOnRequestBlankVolumeEvent;
using TZAOnDiskFullEvent = std::function<void(TComponent* sender, std::int32_t volumeNumber,
                                              const std::string& volumeFileName, bool& cancel)>;
using TZAOnVolumeFailureEvent =
    std::function<void(TComponent* sender, std::int32_t volumeNumber, const std::string& volumeFileName)>;
using TZAOnStoreFileEvent = std::function<void(TComponent* sender, std::string& fileName, std::uint32_t& fileAttr,
                                               std::string& comment, const std::string& originalFileName)>;
using TZAOnExtractFileEvent = std::function<void(TComponent* sender, std::string& fileName,
                                                 std::uint32_t& fileAttr, const std::string& comment)>;

// "2.63", a blank and an edition text (empty here).
constexpr const char* kArchiverVersion = "2.63 ";

class TBaseArchiver : public TComponent {
 public:
  explicit TBaseArchiver(TComponent* owner);
  ~TBaseArchiver() override;

  // --- Published properties ---
  bool ExtractCorruptedFiles = false;
  TZACompressionLevel CompressionLevel() const { return compressionLevel_; }
  void SetCompressionLevel(TZACompressionLevel level);
  std::uint8_t CompressionMode() const { return compressionMode_; }
  // 0..9; anything else fails with zeInvalidCompressionMode and changes nothing.
  void SetCompressionMode(int mode);
  std::string CurrentVersion() const { return kArchiverVersion; }
  void SetCurrentVersion(const std::string&) {}  // the version is fixed
  std::string Password;
  std::string FileName;
  std::string BaseDir;
  std::string TempDir;
  TZASpanningMode SpanningMode() const { return spanningMode_; }
  // Refused while an archive is open ("Cannot set spanning mode on open archive").
  void SetSpanningMode(TZASpanningMode mode);
  TZASpanningOptions SpanningOptions;
  std::string SFXStub;
  TZAOptions Options;
  std::vector<std::string> FileMasks;
  std::vector<std::string> ExclusionMasks;
  std::vector<std::string> NoCompressionMasks;
  bool InMemory() const { return inMemory_; }
  // While open, moves the archive between memory and the file FileName.
  void SetInMemory(bool value);

  TZAFileProgressEvent OnFileProgress;
  TZAProgressEvent OnOverallProgress;
  TZACopyTempFileProgressEvent OnCopyTempFileProgress;
  TZAConfirmOverwriteEvent OnConfirmOverwrite;
  TZAConfirmProcessFileEvent OnConfirmProcessFile;
  plat::TNotifyEvent AfterOpen;
  TZAOnPasswordEvent OnPassword;
  TZAProcessFileFailureEvent OnProcessFileFailure;
  TZAOnRequestBlankVolumeEvent OnRequestBlankVolume;
  TZAOnRequestFirstVolumeEvent OnRequestFirstVolume;
  TZAOnRequestLastVolumeEvent OnRequestLastVolume;
  TZAOnRequestMiddleVolumeEvent OnRequestMiddleVolume;
  TZAOnDiskFullEvent OnDiskFull;
  TZAOnStoreFileEvent OnStoreFile;
  TZAOnExtractFileEvent OnExtractFile;
  // Not published.
  TZAOnVolumeFailureEvent OnVolumeFailure;

  // Governs only whether entries needing Zip64 values may be written;
  // reading ignores it.
  TZip64Mode Zip64Mode = zmAuto;

  // The inflater that decodes deflated items: the build's own (ISA-L where
  // it was built in, zlib otherwise) unless another is chosen.
  InflateEngine InflateWith = DefaultInflateEngine();

  // --- Lifecycle ---
  // Opens FileName; a missing file becomes a new, empty archive.
  void Open();
  // Opens with an explicit platform open mode (plat::fmCreate creates).
  void Open(std::uint16_t mode);
  // Opens the archive that `stream` holds, read only and as one file,
  // without looking for a stub in front of it (a stream of ranges of a
  // remote archive holds only what reading the directory needs). The
  // caller keeps the stream, which must outlive the open archive. No end
  // record fails with zeDamagedArchive, a directory that doesn't fit the
  // stream with the stream's error.
  void OpenStream(plat::TStream* stream);
  // Never fails.
  void Close();
  void EndUpdate();
  void CheckActive() const;        // zeArchiveNotOpen unless open
  void CheckNotUpdating() const;   // zeUpdatePending while an update is pending

  // --- Extraction ---
  // Selects the items that the masks accept and extracts them below BaseDir
  // (the current directory when it is empty), raising the events of each.
  void ExtractByMask(const std::string& fileMask, std::int32_t searchAttr, const std::string& exclusionMask);
  // Extracts the items whose stored names (FileName) are among `names`,
  // as ExtractByMask does, and no other.
  void ExtractByNames(const std::set<std::string>& names);
  // Marks the items that the masks and the attribute filter accept.
  void SelectByMask(const std::string& fileMask, std::int32_t searchAttr, const std::string& exclusionMask);
  // Decodes item `index` into `output` and checks its length and CRC-32:
  // zeCorruptedData unless ExtractCorruptedFiles, zeDecodeItemIndex for a
  // bad index, zeDeflate64 for Deflate64, zeWriteToStream (with the system's
  // reason) when the output takes fewer bytes than given, zeOverlappingEntry
  // when the item's bytes overlap another item's or the directory. A
  // skipped password or a cancelled run returns normally. Called by itself,
  // outside an extraction run, it raises no progress events.
  void DecodeItem(std::int32_t index, plat::TStream& output);

  // --- State ---
  bool IsOpen() const { return isOpen_; }
  bool UsesZipSignatures() const { return usesZipSignatures_; }
  bool CallerOwnsStream() const { return callerOwnsStream_; }
  std::uint16_t ArchiveFileMode() const { return archiveFileMode_; }
  plat::TStream* ArchiveStream() const { return archiveStream_.get(); }
  const std::string& OpenVolumeName() const { return openVolumeName_; }
  const TZAVolumeNumberInfo& CurrentVolume() const { return currentVolume_; }
  TZADirManager* DirManager() const { return dirManager_.get(); }
  bool AcceptDamagedArchives = true;
  std::int32_t PendingUpdates() const { return pendingUpdates_; }
  std::uint16_t DefaultMethod() const { return defaultMethod_; }

  // --- Volumes ---
  // Makes ArchiveStream that of the given volume (asking for it through the
  // volume events in a multi-volume mode); zeVolumeRequestCancelled when a
  // request is cancelled.
  void OpenVolume(const TZAVolumeNumberInfo& volume);
  // The file name of volume `number` (0-based; -1: the last) under the
  // current SpanningMode; `probe` tries the other naming when the first
  // doesn't exist.
  std::string VolumeName(std::int32_t number, bool probe) const;
  // Sets SpanningMode from the end record just looked for and the volume
  // files beside the archive.
  void DetectVolumeMode();
  // The archive is a self-extractor: a stub was found, one is to be placed,
  // or the file is a program.
  bool IsSelfExtractor() const;
  // Files beside the archive are looked up without regard to letter case, as
  // on the desktop platform.
  static bool VolumeFileExists(const std::string& name);
  // Whether the drive holding `name` (or, for a file not yet there, its
  // directory) is removable.
  static bool IsRemovableDrive(const std::string& name);
  // The extension of the name contains ".exe" (in any letter case).
  static bool HasProgramExtension(const std::string& name);

  // The text of an engine error raised by this component ("Name: ...").
  [[noreturn]] void RaiseError(std::int32_t code, const std::vector<std::string>& args = {}) const;

 protected:
  // Dispatch operations: each raises its event, or supplies the built-in
  // behaviour when no handler is attached. Volume numbers here are 0-based.
  virtual void UpdateDefaultMethod();
  virtual void DoOverallProgress(double progress, TZAProcessOperation operation, TZAProgressPhase phase,
                                 bool& cancel);
  virtual void DoFileProgress(const std::string& fileName, double progress, TZAProcessOperation operation,
                              TZAProgressPhase phase, bool& cancel);
  virtual void DoCopyTempFileProgress(double progress, TZAProgressPhase phase, bool& cancel);
  virtual void DoConfirmOverwrite(const std::string& sourceFileName, std::string& destFileName, bool& confirm);
  virtual void DoConfirmProcessFile(const std::string& fileName, TZAProcessOperation operation, bool& confirm);
  virtual void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile);
  virtual void DoProcessFileFailure(const std::string& fileName, TZAProcessOperation operation,
                                    std::int32_t nativeError, std::int32_t errorCode, const std::string& errorMessage,
                                    TZAAction& action);
  virtual void DoRequestBlankVolume(std::int32_t volumeNumber, std::string& volumeFileName, bool& cancel);
  virtual void DoRequestFirstVolume(std::string& volumeFileName, bool& cancel);
  virtual void DoRequestLastVolume(std::string& volumeFileName, bool& cancel);
  virtual void DoRequestMiddleVolume(const TZAVolumeNumberInfo& volume, std::string& volumeFileName, bool& cancel);
  virtual void DoDiskFull(std::int32_t volumeNumber, const std::string& volumeFileName, bool& cancel);
  virtual void DoVolumeFailure(std::int32_t volumeNumber, const std::string& volumeFileName);
  virtual void DoStoreFile(std::string& fileName, std::uint32_t& fileAttr, std::string& comment,
                           const std::string& originalFileName);
  virtual void DoExtractFile(std::string& fileName, std::uint32_t& fileAttr, const std::string& comment);

  bool usesZipSignatures_ = false;
  std::uint16_t defaultMethod_ = 0;
  // When set, a wrong password skips the entry without asking.
  bool suppressPasswordEvent = false;

  // Runs the operation over the selected items inside the operation lock.
  void ProcessSelectedItems(TZAProcessOperation operation);
  // Extracts item `index`, known to the events as `name`, below `base`.
  void ExtractItem(ExtractionRun& run, std::int32_t index, std::string name, const std::string& base);
  // Decodes item `index` as a step of `run`.
  void DecodeItem(std::int32_t index, plat::TStream& output, ExtractionRun& run);
  // The steps of decoding one item and of writing it to its file.
  class DecodeSession;
  class ItemExtraction;
  // Applies the modes of the directory entries that `run` extracted.
  void ApplyDirectoryModes(ExtractionRun& run);

 private:
  void OpenNewArchive();
  void PlaceStub();
  // What the directory may ask of the archiver.
  TZADirOwner DirOwner();
  void OpenExistingArchive();
  void OpenPlainArchive();
  void OpenSelfExtractor();
  void OpenUntilValidOrSingle();
  void CreateDirManager();
  void ReleaseArchive();
  void WriteEmptyDirectoryIfNew();
  void MoveArchiveToFile();
  void RequestVolume(const TZAVolumeNumberInfo& volume);
  void CreateVolume(const TZAVolumeNumberInfo& volume);
  void LabelDisk(const std::string& name, std::int32_t number);
  void ReplaceArchiveStream(const std::string& name, const TZAVolumeNumberInfo& volume);
  void CloseArchiveStream();

  TZACompressionLevel compressionLevel_ = clFastest;
  std::uint8_t compressionMode_ = 1;
  TZASpanningMode spanningMode_ = smNone;
  bool inMemory_ = false;

  bool isOpen_ = false;
  bool callerOwnsStream_ = false;
  std::uint16_t archiveFileMode_ = 0;
  std::unique_ptr<plat::TStream> archiveStream_;
  std::string openVolumeName_;
  TZAVolumeNumberInfo currentVolume_;
  std::unique_ptr<TZADirManager> dirManager_;
  std::int32_t pendingUpdates_ = 0;
};

class TZipArchiver : public TBaseArchiver {
 public:
  explicit TZipArchiver(TComponent* owner);

 protected:
  void UpdateDefaultMethod() override;
};

}  // namespace zip
