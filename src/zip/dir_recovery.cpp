// Rebuilding a directory from the local headers of an archive that has no
// end record (a download cut short, say).
#include <algorithm>
#include <vector>

#include "zip/dir_manager.h"
#include "zip/signature_scanner.h"
#include "zip/stored_names.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// A local header with a larger extra field than this is taken for noise.
constexpr std::uint16_t kMaxRecoveredExtraLength = 260;

// Data descriptors, found forward from each entry. The first descriptor at
// or after a position is also the first one at or after any later position up
// to it, so one answer serves every entry in between and the whole scan reads
// the stream once.
class TDescriptorFinder {
 public:
  explicit TDescriptorFinder(plat::TStream* stream) : scanner_(stream) {}
  std::int64_t FindFrom(std::int64_t position) {
    const bool known = searchedFrom_ >= 0 && position >= searchedFrom_ && (found_ < 0 || position <= found_);
    if (!known) {
      searchedFrom_ = position;
      found_ = scanner_.Find(kDataDescriptorSignature, position);
    }
    return found_;
  }

 private:
  TSignatureScanner scanner_;
  std::int64_t searchedFrom_ = -1;
  std::int64_t found_ = -1;
};

TCentralDirHeader CentralFieldsFromLocal(const TLocalFileHeader& local, std::int64_t position) {
  TCentralDirHeader c;
  c.Signature = local.Signature;
  c.VersionMadeBy = local.VersionNeeded;
  c.VersionNeeded = local.VersionNeeded;
  c.Flags = local.Flags;
  c.Method = local.Method;
  c.LastModTime = local.LastModTime;
  c.LastModDate = local.LastModDate;
  c.Crc32 = local.Crc32;
  c.CompressedSize = local.CompressedSize;
  c.UncompressedSize = local.UncompressedSize;
  c.FileNameLength = local.FileNameLength;
  c.ExtraFieldLength = local.ExtraFieldLength;
  const bool holdsData = local.UncompressedSize != 0 || (local.Flags & kFlagDataDescriptor);
  c.ExternalAttributes = holdsData ? kDosAttrArchive : kDosAttrDirectory;
  c.LocalHeaderOffset = position < kSaturated32 ? static_cast<std::uint32_t>(position) : kSaturated32;
  return c;
}

// Where central headers survive (trailing bytes hid the end record), they
// still tell what local headers don't carry: the host system and the
// external attributes, a Unix mode among them. They follow the last local
// header; each is matched to the entry at the position it names.
void TakeAttributesFromCentralHeaders(TZADirArray& items, plat::TStream& stream, std::int64_t from) {
  TSignatureScanner scanner(&stream);
  std::uint8_t bytes[TCentralDirHeader::kSize];
  for (std::int64_t at = scanner.Find(kCentralFileHeaderSignature, from); at >= 0;
       at = scanner.Find(kCentralFileHeaderSignature, at + 4)) {
    stream.SetPosition(at);
    if (stream.Read(bytes, sizeof bytes) != static_cast<std::int64_t>(sizeof bytes)) return;
    const auto central = ParseRecord<TCentralDirHeader>(bytes);
    // Entries were found in increasing position order.
    std::int32_t low = 0;
    std::int32_t high = items.Count();
    while (low < high) {
      const std::int32_t middle = low + (high - low) / 2;
      if (items.ItemPtr(middle).LocalHeaderPosition() < central.LocalHeaderOffset)
        low = middle + 1;
      else
        high = middle;
    }
    if (low == items.Count()) continue;
    TCentralDirHeader& entry = items.ItemPtr(low).CentralDir;
    if (entry.LocalHeaderOffset != central.LocalHeaderOffset || entry.FileNameLength != central.FileNameLength)
      continue;
    entry.VersionMadeBy = central.VersionMadeBy;
    entry.ExternalAttributes = central.ExternalAttributes;
  }
}

}  // namespace

void TZADirManager::RecoverFromLocalHeaders() {
  const std::int64_t size = Stream->Size();
  TSignatureScanner headers(Stream);
  TDescriptorFinder descriptors(Stream);
  // A signature without room for a whole header after it ends the scan.
  auto nextHeader = [&](std::int64_t from) {
    const std::int64_t found = headers.Find(kLocalFileHeaderSignature, from);
    return found >= 0 && size - found >= static_cast<std::int64_t>(TLocalFileHeader::kSize) ? found : -1;
  };
  std::int64_t position = nextHeader(0);
  if (position < 0) throw EZAException(zeInvalidArchive);
  Recovered = true;
  std::vector<std::uint8_t> bytes(std::max(TLocalFileHeader::kSize, kMaxItemTextBytes));
  for (; position >= 0; position = nextHeader(position + 4)) {
    Stream->SetPosition(position);
    Stream->ReadBuffer(bytes.data(), TLocalFileHeader::kSize);
    const auto local = ParseRecord<TLocalFileHeader>(bytes.data());
    if (local.CompressedSize >= size || local.ExtraFieldLength > kMaxRecoveredExtraLength) continue;
    const std::int32_t index = Items.Count();
    Items.SetCount(index + 1);
    TDirItem& item = Items.ItemPtr(index);
    item = TDirItem();
    item.CentralDir = CentralFieldsFromLocal(local, position);
    if (position >= kSaturated32) item.SetLocalHeaderPosition64(static_cast<std::uint64_t>(position));
    const std::size_t nameLength = std::min<std::size_t>(local.FileNameLength, kMaxItemTextBytes);
    const std::int64_t nameAt = position + static_cast<std::int64_t>(TLocalFileHeader::kSize);
    if (nameLength > 0 && size - nameAt >= static_cast<std::int64_t>(nameLength)) {
      Stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(nameLength));
      const TZAOptions& options = owner_.options;
      item.FileName = ItemNameFromStored(
          bytes.data(), local.FileNameLength, local.Flags,
          NamesInOemCodePage(options.OEMFileNames, options.OEMNamesByHost, item.CentralDir.VersionMadeBy));
    }
    if (!(local.Flags & kFlagDataDescriptor)) continue;
    const std::int64_t at = descriptors.FindFrom(position);
    if (at < 0 || size - at < static_cast<std::int64_t>(TDataDescriptor::kSize)) continue;
    Stream->SetPosition(at);
    Stream->ReadBuffer(bytes.data(), TDataDescriptor::kSize);
    const auto descriptor = ParseRecord<TDataDescriptor>(bytes.data());
    item.CentralDir.Crc32 = descriptor.Crc32;
    item.CentralDir.CompressedSize = descriptor.CompressedSize;
    item.CentralDir.UncompressedSize = descriptor.UncompressedSize;
  }
  if (Items.Count() > 0)
    TakeAttributesFromCentralHeaders(Items, *Stream,
                                     static_cast<std::int64_t>(Items.ItemPtr(Items.Count() - 1).LocalHeaderPosition()));
  // No directory bounds the entries: only each other.
  CheckExtents(UINT64_MAX);
}

}  // namespace zip
