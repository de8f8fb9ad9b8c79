// A stub (a self-extractor program, say) in front of an archive: found by the
// first entry's local header, and the entries' positions corrected when they
// were stored relative to the archive proper.
#include "platform/file_stream.h"
#include "zip/dir_manager.h"
#include "zip/signature_scanner.h"

namespace zip {

namespace {

// The local header at `position` is the one of `first`: it is whole, and the
// fields that both headers carry agree (flags and name are not compared).
bool IsLocalHeaderOf(plat::TStream& stream, std::int64_t position, const TCentralDirHeader& first) {
  const std::int64_t size = stream.Size();
  if (size - position < static_cast<std::int64_t>(TLocalFileHeader::kSize)) return false;
  std::uint8_t bytes[TLocalFileHeader::kSize];
  stream.SetPosition(position);
  stream.ReadBuffer(bytes, sizeof bytes);
  const auto local = ParseRecord<TLocalFileHeader>(bytes);
  const bool nameFits = size - position - static_cast<std::int64_t>(TLocalFileHeader::kSize) >= local.FileNameLength;
  return local.Signature == kLocalFileHeaderSignature && nameFits && local.VersionNeeded == first.VersionNeeded &&
         local.Method == first.Method && local.LastModTime == first.LastModTime &&
         local.LastModDate == first.LastModDate && local.Crc32 == first.Crc32 &&
         local.CompressedSize == first.CompressedSize && local.UncompressedSize == first.UncompressedSize;
}

}  // namespace

void TZADirManager::DetectStub(std::int64_t endRecordPosition) {
  if (EndRecord.TotalEntries == 0 || Items.Count() == 0) {
    StubOffset = endRecordPosition;
    return;
  }
  const TDirItem& first = Items.ItemPtr(0);
  const std::uint64_t start = first.LocalHeaderPosition();
  const std::int64_t size = Stream->Size();
  if (start >= static_cast<std::uint64_t>(size)) return;
  TSignatureScanner scanner(Stream);
  for (std::int64_t from = static_cast<std::int64_t>(start); from < size;) {
    const std::int64_t found = scanner.Find(kLocalFileHeaderSignature, from);
    if (found < 0) return;
    if (IsLocalHeaderOf(*Stream, found, first.CentralDir)) {
      StubOffset = found;
      return;
    }
    from = found + 1;
  }
}

void TZADirManager::CorrectPositionsForStub() {
  const auto stub32 = static_cast<std::uint32_t>(StubOffset);
  std::int32_t probe = 0;
  while (probe < Items.Count() && Items.ItemPtr(probe).CentralDir.CompressedSize == 0) ++probe;
  if (probe == Items.Count() || Items.ItemPtr(probe).CentralDir.LocalHeaderOffset >= stub32) return;
  for (std::int32_t i = 0; i < Items.Count(); ++i) {
    TDirItem& item = Items.ItemPtr(i);
    if (item.IsDirectory()) continue;
    // A saturated field keeps its mark; the position it stands for moves.
    if (item.CentralDir.LocalHeaderOffset == kSaturated32)
      item.SetLocalHeaderPosition64(item.LocalHeaderPosition64() + static_cast<std::uint64_t>(StubOffset));
    else
      item.CentralDir.LocalHeaderOffset += stub32;
  }
}

}  // namespace zip
