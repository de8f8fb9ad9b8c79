// Entries whose bytes overlap: a few hundred directory entries pointing at
// one local header and its data make a small archive write gigabytes (a zip
// bomb). Each entry's local header and data must lie apart from every other
// entry's and before the central directory; the extents the central headers
// give are checked here once, sorted by position, and each entry keeps where
// its bytes must end so that extraction can check again with the local
// header's real lengths.
#include <algorithm>
#include <vector>

#include "zip/dir_manager.h"
#include "zip/names.h"

namespace zip {

namespace {

// The least an entry takes from its local header on: the fixed header, the
// name the directory gives, and its data. The local extra field is left out:
// it often differs from the central one, and a lower bound never refuses a
// sound archive.
std::uint64_t MinimalExtentEnd(const TDirItem& item) {
  const std::uint64_t start = item.LocalHeaderPosition();
  const std::uint64_t length = TLocalFileHeader::kSize + std::uint64_t{item.CentralDir.FileNameLength};
  const std::uint64_t size = item.CompressedSize();
  return size > UINT64_MAX - start - length ? UINT64_MAX : start + length + size;
}

}  // namespace

void TZADirManager::CheckExtents(std::uint64_t directoryStart) {
  // Entries carrying data, by the position of their local header (the
  // directory's order among equal positions).
  std::vector<std::int32_t> order;
  for (std::int32_t i = 0; i < Items.Count(); ++i) {
    const TDirItem& item = Items.ItemPtr(i);
    if (!item.IsDirectory() && !NamesDirectory(item.FileName)) order.push_back(i);
  }
  const auto byPosition = [this](std::int32_t a, std::int32_t b) {
    return Items.ItemPtr(a).LocalHeaderPosition() < Items.ItemPtr(b).LocalHeaderPosition();
  };
  // Tools write the directory in the order of the entries: then there is
  // nothing to sort.
  if (!std::is_sorted(order.begin(), order.end(), byPosition))
    std::stable_sort(order.begin(), order.end(), byPosition);
  std::uint64_t reach = 0;  // where the last entry kept ends
  TDirItem* previous = nullptr;
  for (const std::int32_t index : order) {
    TDirItem& item = Items.ItemPtr(index);
    const std::uint64_t start = item.LocalHeaderPosition();
    const std::uint64_t end = MinimalExtentEnd(item);
    // An entry refused adds nothing that a later one could overlap.
    if (start < reach || end > directoryStart) {
      item.Overlaps = true;
      continue;
    }
    if (previous) previous->ExtentLimit = start;
    item.ExtentLimit = directoryStart;
    previous = &item;
    reach = end;
  }
}

}  // namespace zip
