// The delimiters of path parts: the one this platform writes, and every one
// it reads. On Windows both slashes separate directories, and a drive's colon
// ends the part before it ("C:Bremtalor.exe" is a name in drive C's current
// directory).
#pragma once

#include <string_view>

namespace plat {

#ifdef _WIN32
constexpr char kPathDelimiter = '\\';
constexpr std::string_view kPathDelimiters = "\\/:";
#else
constexpr char kPathDelimiter = '/';
constexpr std::string_view kPathDelimiters = "/";
#endif

}  // namespace plat
