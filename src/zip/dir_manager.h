// The directory of an open archive: finding the end record, reading the
// central directory (Zip64 values, stub correction), rebuilding a directory
// from local headers when there is no end record, and writing a directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_stream.h"
#include "zip/dir_items.h"
#include "zip/volumes.h"
#include "zip/za_options.h"
#include "zip/zip_records.h"

namespace zip {

// What the directory asks of whoever holds the archive. Without `openVolume`
// the directory reads its one stream and never switches volumes.
struct TZADirOwner {
  explicit TZADirOwner(const TZAOptions& nameOptions) : options(nameOptions) {}

  const TZAOptions& options;  // how stored names are read and written
  // Whether the archive is spread over volumes; learnt while it is opened.
  std::function<bool()> multiVolume = [] { return false; };
  // Makes `volume` current and returns its stream; EZAException when it
  // can't be had.
  std::function<plat::TStream*(const TZAVolumeNumberInfo&)> openVolume;
  // The volume being written, for the end records of a written directory.
  std::function<std::int32_t()> currentVolumeNumber = [] { return 0; };
  // Whether a stub in front of a single-file archive is looked for (which
  // reads the first entry's local header while the directory is read).
  bool detectStub = true;
};

// How far from the end of the stream an end record is looked for: the
// record, the longest comment, and some slack.
constexpr std::int64_t kEndRecordSearchWindow = 65600;

class TZADirManager {
 public:
  TZADirManager(plat::TStream* stream, TZADirOwner owner, bool createNew);
  TZADirManager(const TZADirManager&) = delete;
  TZADirManager& operator=(const TZADirManager&) = delete;

  plat::TStream* Stream;  // the current volume's stream; never owned
  bool CreateNew;
  TZADirArray Items;
  TZADirArray WorkItems;  // update logic only
  std::string ArchiveComment;
  TEndOfCentralDir EndRecord;  // as found; Signature 0 after a search that found nothing
  TZip64Locator Zip64Locator;
  TZip64EndOfCentralDir Zip64EndRecord;
  bool IsZip64 = false;
  std::int64_t StubOffset = 0;  // bytes in front of the archive proper
  std::int32_t LastVolumeNumber = 0;  // of the directory just read; 0 for a single file
  bool Recovered = false;  // Items were rebuilt from local headers: there was no end record
  // The end record's directory size was too large: the directory was read
  // from its offset by its entry count.
  bool ReadByEntryCount = false;

  void Reset();
  // Looks for the end record in the last kEndRecordSearchWindow bytes: the
  // candidate nearest the end whose comment reaches exactly to the end wins.
  bool FindEndRecord(TEndOfCentralDir& record, std::int64_t& position);
  // Whether an end record is there (always true when damaged archives are
  // accepted).
  bool IsValidArchive(bool acceptDamaged);
  // Fills Items. A field that points outside the stream fails with the
  // stream's read error; without an end record the local headers are scanned.
  void ReadDirectory();
  void SwitchVolume(const TZAVolumeNumberInfo& volume);
  // Writes the central directory and the end records, at the end of the
  // stream (`atEnd`) or over the old directory.
  void WriteDirectory(bool atEnd, plat::TStream* stream = nullptr);

 private:
  struct DirectoryLocation {
    std::int64_t start = 0;      // where the first central header is
    std::uint64_t count = 0;     // how many entries the end records announce
    std::int32_t firstVolume = 0;
  };

  DirectoryLocation LocateDirectory(std::int64_t endRecordPosition);
  void ReadZip64Records(std::int64_t& position);
  bool HasOversizedDirectorySize(std::int64_t endRecordPosition);
  void ReadCentralEntries(const DirectoryLocation& where);
  // Marks the entries whose bytes overlap another's or the directory
  // starting at `directoryStart`, and gives the others their ExtentLimit.
  void CheckExtents(std::uint64_t directoryStart);
  void DetectStub(std::int64_t endRecordPosition);
  void CorrectPositionsForStub();
  void RecoverFromLocalHeaders();

  TZADirOwner owner_;
};

}  // namespace zip
