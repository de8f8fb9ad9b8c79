#include "zip/dir_items.h"

#include <algorithm>

#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zip {

std::uint64_t TDirItem::UncompressedSize() const {
  return CentralDir.UncompressedSize == kSaturated32 ? UncompressedSize64 : CentralDir.UncompressedSize;
}

std::uint64_t TDirItem::CompressedSize() const {
  return CentralDir.CompressedSize == kSaturated32 ? CompressedSize64 : CentralDir.CompressedSize;
}

std::uint64_t TDirItem::LocalHeaderPosition() const {
  return CentralDir.LocalHeaderOffset == kSaturated32 ? LocalHeaderPosition64 : CentralDir.LocalHeaderOffset;
}

std::uint32_t TDirItem::DiskNumber() const {
  return CentralDir.DiskNumberStart == kSaturated16 ? DiskNumberStart32 : CentralDir.DiskNumberStart;
}

void TZADirArray::SetCount(std::int32_t n) {
  if (n > Capacity()) {
    growStep_ = std::min(2 * growStep_, kMaxGrowStep);
    const std::int32_t grown = Capacity() + growStep_;
    items_.resize(static_cast<std::size_t>(grown > n ? grown : n));
  } else if (n == 0) {
    std::vector<TDirItem>().swap(items_);
  }
  count_ = n;
}

void TZADirArray::Clear() {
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
  SetCount(count_ - 1);
}

void TZADirArray::Assign(const TZADirArray& other) {
  Clear();
  SetCount(other.Count());
  for (std::int32_t i = 0; i < other.Count(); ++i) SetItem(i, other.GetItem(i));
}

void TZADirArray::ClearSelection() {
  for (std::int32_t i = 0; i < count_; ++i) items_[static_cast<std::size_t>(i)].Selected = false;
}

}  // namespace zip
