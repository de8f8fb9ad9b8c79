// Writing the central directory and the end records: the 22-byte end record
// of an empty archive, or the directory of an archive whose entries changed.
#include <algorithm>
#include <vector>

#include "zip/dir_manager.h"
#include "zip/extra_field.h"
#include "zip/stored_names.h"

namespace zip {

namespace {

// Serialises the record into a buffer of exactly its fixed size through BuildRecord, then writes
// that buffer in one call.
template <class Record>
void WriteRecord(plat::TStream& stream, const Record& record) {
  std::uint8_t bytes[Record::kSize];
  BuildRecord(record, bytes);
  stream.WriteBuffer(bytes, sizeof bytes);
}

// Appends `value` little-endian, and its size picks the writer at compile time, so the caller's
// type sets the width: a std::uint16_t length adds 2 bytes, a 64-bit size adds 8.
template <class Value>
void AppendLE(std::vector<std::uint8_t>& out, Value value) {
  std::uint8_t bytes[sizeof value];
  if constexpr (sizeof value == 2) WriteLE16(bytes, value);
  if constexpr (sizeof value == 4) WriteLE32(bytes, value);
  if constexpr (sizeof value == 8) WriteLE64(bytes, value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The extra field as written: a Zip64 block with exactly the values whose
// central fields are saturated, then every other kept block unchanged.
std::vector<std::uint8_t> RebuildExtraField(const TDirItem& item) {
  // Values go in the order the Zip64 extended information block defines, each only when its field
  // is saturated. If only the offset is saturated, the data is 8 bytes, and the field starts with
  // the id, the length 8, then the 64-bit position.
  std::vector<std::uint8_t> zip64;
  const TCentralDirHeader& c = item.CentralDir;
  if (c.UncompressedSize == kSaturated32) AppendLE(zip64, item.UncompressedSize64());
  if (c.CompressedSize == kSaturated32) AppendLE(zip64, item.CompressedSize64());
  if (c.LocalHeaderOffset == kSaturated32) AppendLE(zip64, item.LocalHeaderPosition64());
  if (c.DiskNumberStart == kSaturated16) AppendLE(zip64, item.DiskNumberStart32());
  std::vector<std::uint8_t> field;
  if (!zip64.empty()) {
    AppendLE(field, kZip64ExtraBlockId);
    AppendLE(field, static_cast<std::uint16_t>(zip64.size()));
    field.insert(field.end(), zip64.begin(), zip64.end());
  }
  // Any stored Zip64 block is dropped because the one built above replaces it, while other blocks
  // keep their id and the bytes ExtraBlocks kept for them.
  for (const TExtraBlockView& block : ExtraBlocks(item.ExtraField)) {
    if (block.HeaderID == kZip64ExtraBlockId) continue;
    AppendLE(field, block.HeaderID);
    AppendLE(field, static_cast<std::uint16_t>(block.DataSize));
    field.insert(field.end(), block.Data, block.Data + block.DataSize);
  }
  return field;
}

// Values above 0xFFFE become kSaturated16, so 0xFFFF itself is written saturated, and a negative
// number becomes 0.
std::uint16_t Fit16(std::int64_t value) {
  return value > 0xFFFE ? kSaturated16 : static_cast<std::uint16_t>(std::max<std::int64_t>(value, 0));
}

std::uint32_t Fit32(std::int64_t value) {
  return value >= static_cast<std::int64_t>(kSaturated32) ? kSaturated32 : static_cast<std::uint32_t>(value);
}

// Lengths of the variable parts are those of the bytes actually written.
void WriteCentralEntry(plat::TStream& stream, const TDirItem& item, bool oemNames) {
  const std::string name = StoredNameFromItem(item.FileName, item.CentralDir.Flags, oemNames);
  const std::vector<std::uint8_t> extra = RebuildExtraField(item);
  TCentralDirHeader header = item.CentralDir;
  // Each length is capped at 0xFFFF and exactly that many bytes are written below, so the header
  // never announces more bytes than follow it.
  header.FileNameLength = static_cast<std::uint16_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  header.ExtraFieldLength = static_cast<std::uint16_t>(std::min<std::size_t>(extra.size(), 0xFFFF));
  header.FileCommentLength = static_cast<std::uint16_t>(std::min<std::size_t>(item.Comment.size(), 0xFFFF));
  WriteRecord(stream, header);
  stream.WriteBuffer(name.data(), header.FileNameLength);
  stream.WriteBuffer(extra.data(), header.ExtraFieldLength);
  stream.WriteBuffer(item.Comment.data(), header.FileCommentLength);
}

}  // namespace

void TZADirManager::WriteDirectory(bool atEnd, plat::TStream* stream) {
  if (stream) Stream = stream;
  // By default the directory goes at the current end. When writing over the old one, it starts
  // where that directory began: the old end record's position minus its size.
  std::int64_t start = Stream->Size();
  TEndOfCentralDir old;
  std::int64_t oldPosition;
  if (!atEnd && FindEndRecord(old, oldPosition)) start = oldPosition - static_cast<std::int32_t>(old.DirectorySize);
  Stream->SetPosition(start);
  // Truncating here drops the old directory, its end records and the archive comment before the
  // new ones are written.
  Stream->SetSize(start);

  // The volume is read before and after the entries, so the end record names both the volume where
  // the directory starts and the one it ends on.
  const std::int32_t firstVolume = owner_.currentVolumeNumber();
  for (std::int32_t i = 0; i < Items.Count(); ++i)
    WriteCentralEntry(*Stream, Items.ItemPtr(i), owner_.options.OEMFileNames);
  const std::int64_t endPosition = Stream->Position();
  const std::int64_t directorySize = endPosition - start;
  const std::int32_t lastVolume = owner_.currentVolumeNumber();

  // Zip64 records are added only when the directory ends past what 32 bits hold. They start at
  // endPosition, which is why the locator points there, and they come before the classic end
  // record.
  if (endPosition >= static_cast<std::int64_t>(kSaturated32)) {
    TZip64EndOfCentralDir zip64;
    zip64.Signature = kZip64EndOfCentralDirSignature;
    zip64.RestSize = kZip64EndRecordRestSize;
    zip64.VersionMadeBy = kZip64Version;
    zip64.VersionNeeded = kZip64Version;
    zip64.EntriesOnThisDisk = static_cast<std::uint64_t>(Items.Count());
    zip64.TotalEntries = static_cast<std::uint64_t>(Items.Count());
    zip64.DirectorySize = static_cast<std::uint64_t>(directorySize);
    zip64.DirectoryOffset = static_cast<std::uint64_t>(start);
    WriteRecord(*Stream, zip64);
    TZip64Locator locator;
    locator.Signature = kZip64LocatorSignature;
    locator.EndRecordOffset = static_cast<std::uint64_t>(endPosition);
    locator.TotalDisks = 1;
    WriteRecord(*Stream, locator);
  }

  TEndOfCentralDir end;
  end.Signature = kEndOfCentralDirSignature;
  // The classic record is always written, and counts, size or offset too large for it are
  // saturated by Fit16 and Fit32.
  end.DirectoryDisk = Fit16(firstVolume);
  end.ThisDisk = Fit16(lastVolume);
  end.EntriesOnThisDisk = Fit16(Items.Count());
  end.TotalEntries = Fit16(Items.Count());
  end.DirectorySize = Fit32(directorySize);
  end.DirectoryOffset = Fit32(start);
  // The comment is cut to 0xFFFF bytes, the most its length field holds.
  end.CommentLength = static_cast<std::uint16_t>(std::min<std::size_t>(ArchiveComment.size(), 0xFFFF));
  WriteRecord(*Stream, end);
  Stream->WriteBuffer(ArchiveComment.data(), end.CommentLength);
}

}  // namespace zip
