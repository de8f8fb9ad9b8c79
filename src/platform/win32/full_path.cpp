/*
 * Resolves a UTF-8 path to the system's full wide path, and from that to the root of the volume
 * holding it.
 */
#include "full_path.h"

#include <vector>

#include "wide.h"
#include "windows_api.h"

namespace plat::win32 {

std::wstring FullPath(const std::string& path) {
  const std::wstring wide = Widen(path.empty() ? "." : path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return std::wstring();
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    // Too small a buffer makes the call return the size it needs, terminator included, so the loop
    // retries with exactly that size.
    buffer.resize(length);
  }
}

std::wstring VolumeRoot(const std::string& path) {
  const std::wstring full = FullPath(path);
  if (full.empty()) return full;
  // Two more than the full path leaves room for an added trailing backslash and the terminator.
  std::vector<wchar_t> root(full.size() + 2);
  if (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size()))) return std::wstring();
  return root.data();
}

}  // namespace plat::win32
