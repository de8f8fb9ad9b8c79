// Times of files as the system keeps them: FILETIME counts 100-nanosecond
// ticks since 1601-01-01 UTC.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "windows_api.h"

namespace plat::win32 {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

// Nothing for a time before 1601.
inline std::optional<FILETIME> ToFileTime(std::time_t when) {
  const std::int64_t seconds = static_cast<std::int64_t>(when) + kSecondsFrom1601To1970;
  if (seconds < 0) return std::nullopt;
  const auto ticks = static_cast<std::uint64_t>(seconds) * kTicksPerSecond;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline std::time_t FromFileTime(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<std::time_t>(static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
}

}  // namespace plat::win32
