// The blocks of an extra field, read in place from its stored bytes: a
// field is kept whole, never split into one allocation per block, so that a
// field of thousands of empty blocks costs what its bytes cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zip {

struct TExtraBlockView {
  std::uint16_t HeaderID = 0;
  const std::uint8_t* Data = nullptr;
  std::size_t DataSize = 0;
};

// The blocks of `field` in stored order. A block claiming more bytes than
// remain keeps those that do; fewer than a header's bytes at the end are
// padding and end the field.
std::vector<TExtraBlockView> ExtraBlocks(const std::vector<std::uint8_t>& field);

// The first block with `id`; empty (no Data) when there is none.
TExtraBlockView FindExtraBlock(const std::vector<std::uint8_t>& field, std::uint16_t id);

}  // namespace zip
