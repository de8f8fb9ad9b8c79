// The records of a zip archive as they lie on disk: one struct per record,
// fields in stored order, integers little-endian and packed. Each record lists
// its fields once (ForEachField); parsing and building walk that list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zip {

constexpr std::uint32_t kLocalFileHeaderSignature = 0x04034B50;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr std::uint32_t kCentralFileHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndOfCentralDirSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndOfCentralDirSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;

// A 32-bit or 16-bit field holding all ones: the value lives in the Zip64
// extra block (or, for counts and disks, does not fit the field).
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;

// General purpose flags.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8Names = 0x0800;

// Compression methods.
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kMethodDeflate64 = 9;

// MS-DOS attribute bits in the low byte of the external attributes.
constexpr std::uint32_t kDosAttrDirectory = 0x10;
constexpr std::uint32_t kDosAttrArchive = 0x20;

// Extra field blocks: a 4-byte header (ID, data size), then the data.
constexpr std::size_t kExtraBlockHeaderSize = 4;
constexpr std::uint16_t kZip64ExtraBlockId = 0x0001;

// What the Zip64 end record's own fields say about it when written.
constexpr std::uint64_t kZip64EndRecordRestSize = 44;
constexpr std::uint16_t kZip64Version = 45;

struct TLocalFileHeader {
  static constexpr std::size_t kSize = 30;
  std::uint32_t Signature = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t LastModTime = 0;
  std::uint16_t LastModDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t FileNameLength = 0;
  std::uint16_t ExtraFieldLength = 0;

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.VersionNeeded), v(r.Flags), v(r.Method), v(r.LastModTime), v(r.LastModDate);
    v(r.Crc32), v(r.CompressedSize), v(r.UncompressedSize), v(r.FileNameLength), v(r.ExtraFieldLength);
  }
};

// Follows the data of an entry whose flag bit 3 is set; only the form with
// the signature is recognised.
struct TDataDescriptor {
  static constexpr std::size_t kSize = 16;
  std::uint32_t Signature = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.Crc32), v(r.CompressedSize), v(r.UncompressedSize);
  }
};

// The 46 fixed bytes of a central directory entry; name, extra field and
// comment follow them.
struct TCentralDirHeader {
  static constexpr std::size_t kSize = 46;
  std::uint32_t Signature = 0;
  std::uint16_t VersionMadeBy = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t LastModTime = 0;
  std::uint16_t LastModDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint32_t CompressedSize = 0;    // kSaturated32: in the Zip64 block
  std::uint32_t UncompressedSize = 0;  // kSaturated32: in the Zip64 block
  std::uint16_t FileNameLength = 0;
  std::uint16_t ExtraFieldLength = 0;
  std::uint16_t FileCommentLength = 0;
  std::uint16_t DiskNumberStart = 0;  // kSaturated16: in the Zip64 block
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 0;
  std::uint32_t LocalHeaderOffset = 0;  // relative to the archive start; kSaturated32: in the Zip64 block

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.VersionMadeBy), v(r.VersionNeeded), v(r.Flags), v(r.Method), v(r.LastModTime);
    v(r.LastModDate), v(r.Crc32), v(r.CompressedSize), v(r.UncompressedSize), v(r.FileNameLength);
    v(r.ExtraFieldLength), v(r.FileCommentLength), v(r.DiskNumberStart), v(r.InternalAttributes);
    v(r.ExternalAttributes), v(r.LocalHeaderOffset);
  }
};

// The end of central directory record; the archive comment follows it and
// must reach exactly to the end of the stream.
struct TEndOfCentralDir {
  static constexpr std::size_t kSize = 22;
  std::uint32_t Signature = 0;
  std::uint16_t ThisDisk = 0;
  std::uint16_t DirectoryDisk = 0;
  std::uint16_t EntriesOnThisDisk = 0;
  std::uint16_t TotalEntries = 0;
  std::uint32_t DirectorySize = 0;
  std::uint32_t DirectoryOffset = 0;
  std::uint16_t CommentLength = 0;

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.ThisDisk), v(r.DirectoryDisk), v(r.EntriesOnThisDisk), v(r.TotalEntries);
    v(r.DirectorySize), v(r.DirectoryOffset), v(r.CommentLength);
  }
};

// Lies immediately in front of the end record of a Zip64 archive.
struct TZip64Locator {
  static constexpr std::size_t kSize = 20;
  std::uint32_t Signature = 0;
  std::uint32_t EndRecordDisk = 0;
  std::uint64_t EndRecordOffset = 0;
  std::uint32_t TotalDisks = 0;

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.EndRecordDisk), v(r.EndRecordOffset), v(r.TotalDisks);
  }
};

// The 56 fixed bytes of the Zip64 end record; an extensible data sector
// after them is neither read nor written.
struct TZip64EndOfCentralDir {
  static constexpr std::size_t kSize = 56;
  std::uint32_t Signature = 0;
  std::uint64_t RestSize = 0;
  std::uint16_t VersionMadeBy = 0;
  std::uint16_t VersionNeeded = 0;
  std::uint32_t ThisDisk = 0;
  std::uint32_t DirectoryDisk = 0;
  std::uint64_t EntriesOnThisDisk = 0;
  std::uint64_t TotalEntries = 0;
  std::uint64_t DirectorySize = 0;
  std::uint64_t DirectoryOffset = 0;

  template <class Self, class Visit>
  static constexpr void ForEachField(Self& r, Visit&& v) {
    v(r.Signature), v(r.RestSize), v(r.VersionMadeBy), v(r.VersionNeeded), v(r.ThisDisk), v(r.DirectoryDisk);
    v(r.EntriesOnThisDisk), v(r.TotalEntries), v(r.DirectorySize), v(r.DirectoryOffset);
  }
};

// Little-endian integers at a byte position.
std::uint16_t ReadLE16(const std::uint8_t* bytes);
std::uint32_t ReadLE32(const std::uint8_t* bytes);
std::uint64_t ReadLE64(const std::uint8_t* bytes);
void WriteLE16(std::uint8_t* bytes, std::uint16_t value);
void WriteLE32(std::uint8_t* bytes, std::uint32_t value);
void WriteLE64(std::uint8_t* bytes, std::uint64_t value);

// Reads Record::kSize bytes into a record.
template <class Record>
Record ParseRecord(const std::uint8_t* bytes) {
  Record record;
  Record::ForEachField(record, [&bytes](auto& field) {
    if constexpr (sizeof field == 2) field = ReadLE16(bytes);
    if constexpr (sizeof field == 4) field = ReadLE32(bytes);
    if constexpr (sizeof field == 8) field = ReadLE64(bytes);
    bytes += sizeof field;
  });
  return record;
}

// Writes a record as its Record::kSize bytes.
template <class Record>
void BuildRecord(const Record& record, std::uint8_t* bytes) {
  Record::ForEachField(record, [&bytes](const auto& field) {
    if constexpr (sizeof field == 2) WriteLE16(bytes, field);
    if constexpr (sizeof field == 4) WriteLE32(bytes, field);
    if constexpr (sizeof field == 8) WriteLE64(bytes, field);
    bytes += sizeof field;
  });
}

// The sum of the field widths, to hold every record to its stored size.
template <class Record>
constexpr std::size_t FieldBytes() {
  std::size_t total = 0;
  Record record;
  Record::ForEachField(record, [&total](const auto& field) { total += sizeof field; });
  return total;
}

static_assert(FieldBytes<TLocalFileHeader>() == TLocalFileHeader::kSize);
static_assert(FieldBytes<TDataDescriptor>() == TDataDescriptor::kSize);
static_assert(FieldBytes<TCentralDirHeader>() == TCentralDirHeader::kSize);
static_assert(FieldBytes<TEndOfCentralDir>() == TEndOfCentralDir::kSize);
static_assert(FieldBytes<TZip64Locator>() == TZip64Locator::kSize);
static_assert(FieldBytes<TZip64EndOfCentralDir>() == TZip64EndOfCentralDir::kSize);

// MS-DOS date and time: time = hours*2048 + minutes*32 + seconds/2,
// date = (year-1980)*512 + month*32 + day.
struct TDosDateTime {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

TDosDateTime DecodeDosDateTime(std::uint16_t date, std::uint16_t time);
std::uint16_t EncodeDosDate(const TDosDateTime& when);
std::uint16_t EncodeDosTime(const TDosDateTime& when);

}  // namespace zip
