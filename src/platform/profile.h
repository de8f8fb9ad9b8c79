// Reading INI ("profile") files the way the desktop platform's profile
// functions do: a missing file, section or key gives the default; a key that
// is present with an empty value gives ""; blanks around the value and one
// pair of enclosing quotes are dropped; at most 2047 characters are returned;
// section and key names match without regard to case; LF and CRLF files.
// On Windows the system's own function reads the file: it reads text without
// a byte order mark in the ANSI code page and also UTF-16 text, takes a line
// without '=' for a key with an empty value, and looks for a name without a
// directory in the Windows directory.
#pragma once

#include <string>

namespace plat {

constexpr std::size_t kProfileValueMax = 2047;

std::string GetProfileString(const std::string& fileName, const std::string& section,
                             const std::string& key, const std::string& defaultValue);

// The same rules applied to text already in memory (the file's contents).
std::string GetProfileStringFromText(const std::string& text, const std::string& section,
                                     const std::string& key, const std::string& defaultValue);

}  // namespace plat
