// Names in the archive's own form: '\' separates directories, "C:" names a
// drive and "\\server\share" a network share, as on the desktop platform.
// Stored names are turned into this form ('/' to '\') before they meet the
// file system or an event handler.
#pragma once

#include <string>

namespace zip {

constexpr char kNameSeparator = '\\';
constexpr char kStoredSeparator = '/';
constexpr char kDriveDelimiter = ':';

// Every `from` turned into `to`.
std::string ReplaceChar(std::string text, char from, char to);
// The stored name with '\' separators.
std::string ToNameForm(const std::string& storedName);

// "C:" or "\\server\share" at the start of a name; empty when there is none.
std::string DrivePart(const std::string& name);
// Up to and including the last '\' or ':'.
std::string DirectoryPart(const std::string& name);
// After the last '\' or ':'.
std::string LastComponent(const std::string& name);
// From the last '.' after the last '\' or ':', dot included; a '/' does not
// end the search.
std::string WindowsFileExt(const std::string& name);
std::string WithTrailingSeparator(const std::string& name);

// A stored name ending in '/' denotes a directory.
inline bool NamesDirectory(const std::string& storedName) {
  return !storedName.empty() && storedName.back() == kStoredSeparator;
}

// Lower case by the user's locale.
std::string LowerCaseName(const std::string& name);

}  // namespace zip
