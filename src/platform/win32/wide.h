// The program's strings are UTF-8; the Win32 functions take UTF-16.
#pragma once

#include <string>

namespace plat::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
std::string Narrow(const wchar_t* utf16, int length);

// The text of a system error code (GetLastError), without the trailing line break.
std::string SystemErrorText(unsigned long code);

}  // namespace plat::win32
