// Text conversions. On POSIX the "ANSI" side is UTF-8; the OEM code page of
// zip names written by DOS-era tools is CP850.
#pragma once

#include <string>

namespace plat {

std::string OemToAnsi(const std::string& oem);   // CP850 bytes to UTF-8
std::string AnsiToOem(const std::string& ansi);  // UTF-8 to CP850 ('?' when unmappable)

}  // namespace plat
