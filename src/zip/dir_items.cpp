/*
 * Decodes each entry's Zip64 values from its stored extra field only when they are asked for, and
 * keeps the entries in TZADirArray. LayoutOf finds where each value sits in the Zip64 block; the
 * plain getters read that block only for saturated central fields. TZADirArray holds Capacity
 * records, of which the first Count are in use, and each indexed access goes through CheckIndex
 * with its own error code.
 */
#include "zip/dir_items.h"

#include <algorithm>
#include <cstdint>

#include "zip/extra_field.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// Where each value lies in the Zip64 block: only the saturated fields have
// one, in this order.
struct Zip64Layout {
  std::size_t uncompressedSize, compressedSize, localHeaderPosition, diskNumberStart, size;
};

Zip64Layout LayoutOf(const TCentralDirHeader& c) {
  Zip64Layout layout{};
  std::size_t offset = 0;
  // Offsets build up in field order over the saturated fields only: with the compressed size and
  // the header offset saturated, the compressed size sits at 0, the position at 8, and size is 16;
  // a value that isn't there gets SIZE_MAX.
  auto place = [&offset](bool saturated, std::size_t width) {
    const std::size_t at = saturated ? offset : SIZE_MAX;
    if (saturated) offset += width;
    return at;
  };
  layout.uncompressedSize = place(c.UncompressedSize == kSaturated32, 8);
  layout.compressedSize = place(c.CompressedSize == kSaturated32, 8);
  layout.localHeaderPosition = place(c.LocalHeaderOffset == kSaturated32, 8);
  layout.diskNumberStart = place(c.DiskNumberStart == kSaturated16, 4);
  layout.size = offset;
  return layout;
}

std::uint64_t Zip64Value(const TDirItem& item, std::size_t Zip64Layout::*which, std::size_t width) {
  const std::size_t at = LayoutOf(item.CentralDir).*which;
  const TExtraBlockView block = FindExtraBlock(item.ExtraField, kZip64ExtraBlockId);
  // A missing block, or one too short for the value, gives 0 rather than an error.
  if (at == SIZE_MAX || !block.Data || at + width > block.DataSize) return 0;
  return width == 8 ? ReadLE64(block.Data + at) : ReadLE32(block.Data + at);
}

}  // namespace

bool TDirItem::HasZip64Block() const { return FindExtraBlock(ExtraField, kZip64ExtraBlockId).Data != nullptr; }

std::uint64_t TDirItem::UncompressedSize64() const { return Zip64Value(*this, &Zip64Layout::uncompressedSize, 8); }

std::uint64_t TDirItem::CompressedSize64() const { return Zip64Value(*this, &Zip64Layout::compressedSize, 8); }

std::uint64_t TDirItem::LocalHeaderPosition64() const {
  return Zip64Value(*this, &Zip64Layout::localHeaderPosition, 8);
}

std::uint32_t TDirItem::DiskNumberStart32() const {
  return static_cast<std::uint32_t>(Zip64Value(*this, &Zip64Layout::diskNumberStart, 4));
}

void TDirItem::SetLocalHeaderPosition64(std::uint64_t position) {
  const Zip64Layout layout = LayoutOf(CentralDir);
  if (layout.localHeaderPosition == SIZE_MAX) return;
  const TExtraBlockView block = FindExtraBlock(ExtraField, kZip64ExtraBlockId);
  // A block long enough to hold the value is patched in place; the pointer is turned back into an
  // index into ExtraField.
  if (block.Data && layout.localHeaderPosition + 8 <= block.DataSize) {
    WriteLE64(ExtraField.data() + (block.Data - ExtraField.data()) + layout.localHeaderPosition, position);
    return;
  }
  // A new block in front, which readers find first: the values it holds
  // now, and the position.
  std::vector<std::uint8_t> made(kExtraBlockHeaderSize + layout.size);
  WriteLE16(made.data(), kZip64ExtraBlockId);
  WriteLE16(made.data() + 2, static_cast<std::uint16_t>(layout.size));
  std::uint8_t* data = made.data() + kExtraBlockHeaderSize;
  // The other values are read here, before the insert, while the old block is still the one the
  // getters find.
  if (layout.uncompressedSize != SIZE_MAX) WriteLE64(data + layout.uncompressedSize, UncompressedSize64());
  if (layout.compressedSize != SIZE_MAX) WriteLE64(data + layout.compressedSize, CompressedSize64());
  if (layout.diskNumberStart != SIZE_MAX) WriteLE32(data + layout.diskNumberStart, DiskNumberStart32());
  WriteLE64(data + layout.localHeaderPosition, position);
  ExtraField.insert(ExtraField.begin(), made.begin(), made.end());
}

std::uint64_t TDirItem::UncompressedSize() const {
  return CentralDir.UncompressedSize == kSaturated32 ? UncompressedSize64() : CentralDir.UncompressedSize;
}

std::uint64_t TDirItem::CompressedSize() const {
  return CentralDir.CompressedSize == kSaturated32 ? CompressedSize64() : CentralDir.CompressedSize;
}

std::uint64_t TDirItem::LocalHeaderPosition() const {
  return CentralDir.LocalHeaderOffset == kSaturated32 ? LocalHeaderPosition64() : CentralDir.LocalHeaderOffset;
}

std::uint32_t TDirItem::DiskNumber() const {
  return CentralDir.DiskNumberStart == kSaturated16 ? DiskNumberStart32() : CentralDir.DiskNumberStart;
}

void TZADirArray::SetCount(std::int32_t n) {
  if (n > Capacity()) {
    // The step doubles on each growth up to kMaxGrowStep: starting from 500, the first growth adds
    // 1000 records, or more when n needs it.
    growStep_ = std::min(2 * growStep_, kMaxGrowStep);
    const std::int32_t grown = Capacity() + growStep_;
    items_.resize(static_cast<std::size_t>(grown > n ? grown : n));
  } else if (n == 0) {
    // Lowering to a count other than 0 keeps every record; only 0 releases the storage.
    std::vector<TDirItem>().swap(items_);
  }
  count_ = n;
}

void TZADirArray::Clear() {
  // Only the extra fields are freed; names and comments stay in the records until they are
  // overwritten.
  for (TDirItem& item : items_) std::vector<std::uint8_t>().swap(item.ExtraField);
  count_ = 0;
}

void TZADirArray::CheckIndex(std::int32_t i, std::int32_t code) const {
  if (i < 0 || i >= count_) throw EZAException(code);
}

TDirItem& TZADirArray::ItemPtr(std::int32_t i) {
  CheckIndex(i, zeDirItemPtrIndex);
  return items_[static_cast<std::size_t>(i)];
}

const TDirItem& TZADirArray::ItemPtr(std::int32_t i) const {
  CheckIndex(i, zeDirItemPtrIndex);
  return items_[static_cast<std::size_t>(i)];
}

TDirItem TZADirArray::GetItem(std::int32_t i) const {
  CheckIndex(i, zeDirGetItemIndex);
  return items_[static_cast<std::size_t>(i)];
}

void TZADirArray::SetItem(std::int32_t i, const TDirItem& item) {
  CheckIndex(i, zeDirSetItemIndex);
  items_[static_cast<std::size_t>(i)] = item;
}

void TZADirArray::Delete(std::int32_t i) {
  CheckIndex(i, zeDirDeleteIndex);
  // Keep the capacity: the record at the end becomes a fresh one.
  items_.erase(items_.begin() + i);
  items_.emplace_back();
  // Deleting the last remaining item brings the count to 0, which releases every record.
  SetCount(count_ - 1);
}

void TZADirArray::Assign(const TZADirArray& other) {
  // Clearing first means SetCount grows from this array's capacity; each item is copied through
  // GetItem and SetItem, so the index checks run for every item.
  Clear();
  SetCount(other.Count());
  for (std::int32_t i = 0; i < other.Count(); ++i) SetItem(i, other.GetItem(i));
}

void TZADirArray::ClearSelection() {
  for (std::int32_t i = 0; i < count_; ++i) items_[static_cast<std::size_t>(i)].Selected = false;
}

}  // namespace zip
