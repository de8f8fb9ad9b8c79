/*
 * Walks the blocks of an extra field in place: WalkBlocks reads each block's id and claimed size
 * and hands a view to a visitor. ExtraBlocks collects every view, and FindExtraBlock stops at the
 * first matching id. Views point into the given vector, so they stay valid only while that vector
 * lives unchanged.
 */
#include "zip/extra_field.h"

#include <algorithm>

#include "zip/zip_records.h"

namespace zip {

namespace {

// Calls visit(block) for each block until it returns true.
template <class Visit>
void WalkBlocks(const std::vector<std::uint8_t>& field, Visit&& visit) {
  const std::size_t length = field.size();
  std::size_t consumed = 0;
  while (length - consumed >= kExtraBlockHeaderSize) {
    TExtraBlockView block;
    block.HeaderID = ReadLE16(field.data() + consumed);
    const std::size_t claimed = ReadLE16(field.data() + consumed + 2);
    consumed += kExtraBlockHeaderSize;
    block.Data = field.data() + consumed;
    // If a block claims 100 bytes and only 6 remain, it keeps 6, consumed reaches length and the
    // walk ends; consumed never passes length.
    block.DataSize = std::min(claimed, length - consumed);
    consumed += block.DataSize;
    if (visit(block)) return;
  }
}

}  // namespace

std::vector<TExtraBlockView> ExtraBlocks(const std::vector<std::uint8_t>& field) {
  std::vector<TExtraBlockView> blocks;
  WalkBlocks(field, [&](const TExtraBlockView& block) {
    blocks.push_back(block);
    return false;
  });
  return blocks;
}

TExtraBlockView FindExtraBlock(const std::vector<std::uint8_t>& field, std::uint16_t id) {
  TExtraBlockView found;
  WalkBlocks(field, [&](const TExtraBlockView& block) {
    if (block.HeaderID != id) return false;
    found = block;
    return true;
  });
  return found;
}

}  // namespace zip
