/*
 * Splits and rewrites path names held as strings: the drive or share prefix, the directory part,
 * the last component and the extension. It also swaps stored separators for the name form and
 * lower-cases names through the process's collation tables. Either separator counts when finding a
 * share, but components end only at a backslash or a colon.
 */
#include "zip/names.h"

#include <algorithm>

#include "platform/utf8.h"
#include "zip/collation.h"

namespace zip {

namespace {

constexpr const char* kComponentEnds = "\\:";

bool IsSeparator(char c) { return c == kNameSeparator || c == kStoredSeparator; }

// Where the share of a "\\server\share" name ends.
std::size_t ShareEnd(const std::string& name) {
  // Scanning starts past the two leading separators and stops at the second separator after them,
  // which is the one after the share. It returns that index, which substr then leaves out, or the
  // size when none follows.
  std::size_t separators = 0;
  std::size_t i = 2;
  for (; i < name.size(); ++i)
    if (IsSeparator(name[i]) && ++separators == 2) break;
  return i;
}

}  // namespace

std::string ReplaceChar(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string ToNameForm(const std::string& storedName) {
  return ReplaceChar(storedName, kStoredSeparator, kNameSeparator);
}

std::string DrivePart(const std::string& name) {
  // When the second character is the drive delimiter, the first two characters are taken. A name
  // starting with two separators is taken up to its share's end.
  if (name.size() >= 2 && name[1] == kDriveDelimiter) return name.substr(0, 2);
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return name.substr(0, ShareEnd(name));
  return {};
}

std::string DirectoryPart(const std::string& name) {
  // find_last_of looks for either character, so "c:" keeps all of itself as directory part and has
  // an empty last component.
  const std::size_t end = name.find_last_of(kComponentEnds);
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::string LastComponent(const std::string& name) {
  const std::size_t end = name.find_last_of(kComponentEnds);
  return end == std::string::npos ? name : name.substr(end + 1);
}

std::string WindowsFileExt(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  const std::size_t end = name.find_last_of(kComponentEnds);
  // A dot that sits before the last backslash or colon gives no extension: in "a.b\c" the dot
  // belongs to the directory.
  if (end != std::string::npos && end > dot) return {};
  return name.substr(dot);
}

std::string WithTrailingSeparator(const std::string& name) {
  if (!name.empty() && name.back() == kNameSeparator) return name;
  return name + kNameSeparator;
}

std::string LowerCaseName(const std::string& name) {
  const CollationTables& tables = CollationTables::Process();
  std::string out;
  out.reserve(name.size());
  for (const char* p = name.c_str(); *p != '\0';) plat::AppendChar(out, tables.ToLower(plat::NextChar(p)));
  return out;
}

}  // namespace zip
