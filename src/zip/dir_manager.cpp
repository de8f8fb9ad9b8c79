#include "zip/dir_manager.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "zip/buffered_reader.h"
#include "zip/stored_names.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

template <class Record>
bool ReadRecordAt(plat::TStream& stream, std::int64_t position, Record& record) {
  std::uint8_t bytes[Record::kSize];
  if (position < 0 || stream.Seek(position, plat::SeekOrigin::Begin) != position) return false;
  if (stream.Read(bytes, Record::kSize) != static_cast<std::int64_t>(Record::kSize)) return false;
  record = ParseRecord<Record>(bytes);
  return true;
}

}  // namespace

TZADirManager::TZADirManager(plat::TStream* stream, TZADirOwner owner, bool createNew)
    : Stream(stream), CreateNew(createNew), owner_(std::move(owner)) {
  Reset();
}

void TZADirManager::Reset() {
  Items.SetCount(0);
  EndRecord = TEndOfCentralDir();
  EndRecord.Signature = kEndOfCentralDirSignature;
}

bool TZADirManager::FindEndRecord(TEndOfCentralDir& record, std::int64_t& position) {
  record = TEndOfCentralDir();
  position = -1;
  ArchiveComment.clear();
  const std::int64_t size = Stream->Size();
  const std::int64_t window = std::min(size, kEndRecordSearchWindow);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(window));
  Stream->SetPosition(size - window);
  Stream->ReadBuffer(tail.data(), window);
  std::uint8_t signature[4];
  WriteLE32(signature, kEndOfCentralDirSignature);
  for (std::int64_t at = window - 4; at >= 0; --at) {
    if (!std::equal(signature, signature + 4, tail.begin() + at)) continue;
    const std::int64_t candidate = size - window + at;
    if (size - candidate < static_cast<std::int64_t>(TEndOfCentralDir::kSize)) continue;
    const auto found = ParseRecord<TEndOfCentralDir>(tail.data() + at);
    if (found.CommentLength != size - candidate - static_cast<std::int64_t>(TEndOfCentralDir::kSize)) continue;
    record = found;
    position = candidate;
    const std::uint8_t* comment = tail.data() + at + TEndOfCentralDir::kSize;
    ArchiveComment.assign(reinterpret_cast<const char*>(comment),
                          std::find(comment, comment + found.CommentLength, 0) - comment);
    return true;
  }
  return false;
}

bool TZADirManager::IsValidArchive(bool acceptDamaged) {
  std::int64_t position;
  const bool found = FindEndRecord(EndRecord, position);
  return acceptDamaged || found;
}

void TZADirManager::ReadDirectory() {
  Reset();
  StubOffset = 0;
  IsZip64 = false;
  LastVolumeNumber = 0;
  Recovered = false;
  ReadByEntryCount = false;
  TEndOfCentralDir record;
  std::int64_t position;
  if (!FindEndRecord(record, position)) {
    if (owner_.multiVolume()) throw EZAException(zeNoEndRecordOnVolume);
    RecoverFromLocalHeaders();
    return;
  }
  EndRecord = record;
  ReadZip64Records(position);
  const DirectoryLocation where = LocateDirectory(position);
  ReadCentralEntries(where);
  if (LastVolumeNumber == 0 && owner_.detectStub) DetectStub(position);
  CorrectPositionsForStub();
  // Positions on different volumes can't be compared.
  if (!owner_.multiVolume()) CheckExtents(static_cast<std::uint64_t>(where.start));
}

void TZADirManager::ReadZip64Records(std::int64_t& position) {
  if (position > static_cast<std::int64_t>(TZip64Locator::kSize)) {
    TZip64Locator locator;
    const std::int64_t at = position - static_cast<std::int64_t>(TZip64Locator::kSize);
    if (ReadRecordAt(*Stream, at, locator) && locator.Signature == kZip64LocatorSignature) {
      Zip64Locator = locator;
      IsZip64 = true;
      position = at;
    }
  }
  if (!IsZip64) return;
  // The record normally lies where the locator says; an archive with a stub
  // in front whose positions don't count the stub has it right before the
  // locator instead.
  const std::int64_t named = static_cast<std::int64_t>(Zip64Locator.EndRecordOffset);
  const std::int64_t adjacent = position - static_cast<std::int64_t>(TZip64EndOfCentralDir::kSize);
  for (const std::int64_t at : {named, adjacent}) {
    if (ReadRecordAt(*Stream, at, Zip64EndRecord) && Zip64EndRecord.Signature == kZip64EndOfCentralDirSignature) {
      position = adjacent;
      return;
    }
  }
  throw EZAException(zeZip64EndRecordMissing);
}

TZADirManager::DirectoryLocation TZADirManager::LocateDirectory(std::int64_t endRecordPosition) {
  DirectoryLocation where;
  std::int64_t lastVolume;
  if (IsZip64) {
    where.firstVolume = static_cast<std::int32_t>(Zip64EndRecord.DirectoryDisk);
    // A locator counting no disks at all stands for a single file.
    lastVolume = std::max<std::int64_t>(Zip64Locator.TotalDisks, 1) - 1;
    where.count = static_cast<std::uint32_t>(Zip64EndRecord.TotalEntries);
  } else {
    if (EndRecord.ThisDisk == kSaturated16) EndRecord.ThisDisk = 0;
    if (EndRecord.DirectoryDisk == kSaturated16) EndRecord.DirectoryDisk = 0;
    where.firstVolume = EndRecord.DirectoryDisk;
    lastVolume = EndRecord.ThisDisk;
    where.count = EndRecord.TotalEntries;
  }
  LastVolumeNumber = static_cast<std::int32_t>(lastVolume);
  const bool multiVolume = owner_.multiVolume();
  if (multiVolume) {
    TZAVolumeNumberInfo volume;
    volume.LastNumber = LastVolumeNumber;
    volume.SetNumber(where.firstVolume);
    SwitchVolume(volume);
    where.start = IsZip64 ? static_cast<std::int64_t>(Zip64EndRecord.DirectoryOffset) : EndRecord.DirectoryOffset;
  } else if (HasOversizedDirectorySize(endRecordPosition)) {
    where.start = static_cast<std::int64_t>(IsZip64 ? Zip64EndRecord.DirectoryOffset : EndRecord.DirectoryOffset);
    ReadByEntryCount = true;
  } else {
    // Single file: the directory ends where the end records begin, whatever
    // positions the records hold (a stub may stand in front).
    // A 64-bit size beyond the end records' position can't be subtracted
    // from it; it is as wrong as one that merely reaches before the file.
    if (IsZip64 && Zip64EndRecord.DirectorySize > static_cast<std::uint64_t>(endRecordPosition))
      throw plat::EReadError();
    where.start = endRecordPosition - (IsZip64 ? static_cast<std::int64_t>(Zip64EndRecord.DirectorySize)
                                               : static_cast<std::int32_t>(EndRecord.DirectorySize));
  }
  if (!multiVolume) {
    // Every entry takes at least its fixed bytes: a count or a size that
    // can't fit the file fails before anything is allocated for it.
    const std::int64_t room = Stream->Size() - where.start;
    if (where.start < 0 || room < 0 || where.count > static_cast<std::uint64_t>(room) / TCentralDirHeader::kSize)
      throw plat::EReadError();
  }
  if (where.count > static_cast<std::uint64_t>(INT32_MAX)) throw plat::EReadError();
  return where;
}

// An old splitter's fault: a size larger than what lies between the
// directory's offset and the end records, while a central header stands at
// that offset. Other readers compensate; the directory is then read from its
// offset by its entry count.
bool TZADirManager::HasOversizedDirectorySize(std::int64_t endRecordPosition) {
  const std::uint64_t size = IsZip64 ? Zip64EndRecord.DirectorySize : EndRecord.DirectorySize;
  const std::uint64_t offset = IsZip64 ? Zip64EndRecord.DirectoryOffset : EndRecord.DirectoryOffset;
  const auto end = static_cast<std::uint64_t>(endRecordPosition);
  if (offset >= end || size <= end - offset) return false;
  TCentralDirHeader header;
  return ReadRecordAt(*Stream, static_cast<std::int64_t>(offset), header) &&
         header.Signature == kCentralFileHeaderSignature;
}

void TZADirManager::ReadCentralEntries(const DirectoryLocation& where) {
  const bool multiVolume = owner_.multiVolume();
  TBufferedReader reader(Stream, where.start);
  TZAVolumeNumberInfo volume;
  volume.LastNumber = LastVolumeNumber;
  volume.SetNumber(where.firstVolume);
  // Entries of a multi-volume directory are added as they are read: the
  // announced count can't be checked against one file.
  if (!multiVolume) Items.SetCount(static_cast<std::int32_t>(where.count));
  std::vector<std::uint8_t> field(0xFFFF);
  std::uint8_t fixed[TCentralDirHeader::kSize];
  for (std::uint64_t i = 0; i < where.count; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (multiVolume) {
      if (reader.Remaining() < static_cast<std::int64_t>(TCentralDirHeader::kSize)) {
        volume.SetNumber(volume.Number + 1);
        SwitchVolume(volume);
        reader.Restart(Stream, 0);
      }
      Items.SetCount(index + 1);
    }
    TDirItem& item = Items.ItemPtr(index);
    item = TDirItem();
    reader.Read(fixed, sizeof fixed);
    item.CentralDir = ParseRecord<TCentralDirHeader>(fixed);
    const TCentralDirHeader& c = item.CentralDir;
    reader.Read(field.data(), c.FileNameLength);
    const TZAOptions& options = owner_.options;
    item.FileName = ItemNameFromStored(field.data(), c.FileNameLength, c.Flags,
                                       NamesInOemCodePage(options.OEMFileNames, options.OEMNamesByHost, c.VersionMadeBy));
    item.ExtraField.resize(c.ExtraFieldLength);
    reader.Read(item.ExtraField.data(), c.ExtraFieldLength);
    reader.Read(field.data(), c.FileCommentLength);
    item.Comment = StoredText(field.data(), c.FileCommentLength);
  }
  Stream->SetPosition(reader.Position());
}

void TZADirManager::SwitchVolume(const TZAVolumeNumberInfo& volume) {
  if (owner_.openVolume) Stream = owner_.openVolume(volume);
}

}  // namespace zip
