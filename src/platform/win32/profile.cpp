// The system's own profile function. It reads a file without a byte order
// mark in the ANSI code page, and its limit of 2047 counts UTF-16 units;
// the value comes back as UTF-8 like every string in the program.
#include <vector>

#include "platform/profile.h"
#include "full_path.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

namespace {

// A name with a directory part is made a full path first, so that it is
// found from the current directory whichever slash it is written with. A
// bare name is left to the system, which looks for it in the Windows
// directory.
std::wstring ProfilePath(const std::string& fileName) {
  if (fileName.find_first_of("\\/:") == std::string::npos) return win32::Widen(fileName);
  const std::wstring full = win32::FullPath(fileName);
  return full.empty() ? win32::Widen(fileName) : full;
}

}  // namespace

std::string GetProfileString(const std::string& fileName, const std::string& section, const std::string& key,
                             const std::string& defaultValue) {
  // No name at all would make the system read its own WIN.INI.
  if (fileName.empty()) return GetProfileStringFromText("", section, key, defaultValue);
  std::vector<wchar_t> value(kProfileValueMax + 1);
  const DWORD length =
      GetPrivateProfileStringW(win32::Widen(section).c_str(), win32::Widen(key).c_str(),
                               win32::Widen(defaultValue).c_str(), value.data(), static_cast<DWORD>(value.size()),
                               ProfilePath(fileName).c_str());
  return win32::Narrow(value.data(), static_cast<int>(length));
}

}  // namespace plat
