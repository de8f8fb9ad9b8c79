// Attribute rules shared by the file operations by name and by open file.
#pragma once

#include <cstdint>

#include "platform/files.h"
#include "windows_api.h"

namespace plat::win32 {

// Unix's write permission of the owner, the one that decides read-only here.
constexpr std::uint32_t kOwnerWriteBit = 0200;

// The attributes of an archive's entry that a file takes: read-only,
// hidden, system and archive; none of them makes a normal file.
inline DWORD SettableAttributes(std::uint32_t attributes) {
  const DWORD settable = faReadOnly | faHidden | faSysFile | faArchive;
  return (attributes & settable) ? (attributes & settable) : FILE_ATTRIBUTE_NORMAL;
}

inline DWORD WithReadOnly(DWORD attributes, bool readOnly) {
  return readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
}

}  // namespace plat::win32
