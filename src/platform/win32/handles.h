// The system's handles in the platform-neutral form the platform's headers
// keep them in (std::intptr_t; INVALID_HANDLE_VALUE is -1 there too).
#pragma once

#include <cstdint>

#include "windows_api.h"

namespace plat::win32 {

inline HANDLE Native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline std::intptr_t Neutral(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace plat::win32
