// The reflected CRC-32 of zip archives (polynomial 0xEDB88320).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zip {

constexpr std::uint32_t kCrc32Initial = 0xFFFFFFFFu;
constexpr std::uint32_t kCrc32FinalXor = 0xFFFFFFFFu;

// The usual 256-entry table; entry 1 is 0x77073096.
const std::array<std::uint32_t, 256>& Crc32Table();

// One table step; the traditional encryption keys advance with it too.
inline std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) {
  return Crc32Table()[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

// Runs `crc` over `length` bytes; the caller applies the initial value and
// the final complement. Gives the same result as the byte-wise table
// definition, at memory speed. A null or empty buffer leaves crc unchanged.
std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

// CRC-32 of a whole buffer, initial value and final complement applied.
std::uint32_t Crc32Of(const void* data, std::size_t length);

}  // namespace zip
