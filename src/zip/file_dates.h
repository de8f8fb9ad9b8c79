// An item's MS-DOS date and time, taken as local time, and the file times of
// the platform.
#pragma once

#include <cstdint>
#include <ctime>

namespace zip {

std::time_t DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time);

// Date in the high 16 bits, time in the low 16 bits; times outside the
// years the format holds are clamped to its first or last moment.
std::int32_t FileTimeToDosStamp(std::time_t when);

// The same packing of an item's own fields.
inline std::int32_t DosStamp(std::uint16_t date, std::uint16_t time) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
}

}  // namespace zip
