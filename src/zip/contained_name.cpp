#include "zip/contained_name.h"

#include <vector>

#include "zip/names.h"

namespace zip {

namespace {

constexpr const char* kParent = "..";
constexpr const char* kCurrent = ".";

bool IsSeparator(char c) { return c == kNameSeparator || c == kStoredSeparator; }

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

// Leading and doubled separators are refused before, so only the last
// component can be empty.
std::vector<std::string> Split(const std::string& name) {
  std::vector<std::string> components(1);
  for (char c : name) {
    if (IsSeparator(c))
      components.emplace_back();
    else
      components.back() += c;
  }
  return components;
}

bool ReadsAsCompletePath(const std::string& name) {
  if (name.find(kDriveDelimiter) != std::string::npos) return true;
  for (std::size_t i = 0; i + 1 < name.size(); ++i)
    if (IsSeparator(name[i]) && IsSeparator(name[i + 1])) return true;
  return !name.empty() && IsSeparator(name[0]);
}

// A name ending in a separator, "." or ".." names a directory, not a file.
bool NamesFile(const std::string& last) { return !last.empty() && last != kParent && last != kCurrent; }

}  // namespace

std::string ContainedName::Relative() const {
  if (directory.empty()) return file;
  return file.empty() ? directory : directory + "/" + file;
}

std::optional<ContainedName> ContainName(const std::string& name, bool createDirs) {
  if (!createDirs) {
    // Only the text after the last separator or drive colon is kept, so a
    // drive, a share, leading separators or ".." cannot lead anywhere but
    // into the base: such names are written there, not refused.
    const std::size_t cut = name.find_last_of(std::string{kNameSeparator, kStoredSeparator, kDriveDelimiter});
    const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    ContainedName contained;
    if (NamesFile(last)) contained.file = last;
    return contained;
  }
  if (ReadsAsCompletePath(name)) return std::nullopt;
  const std::vector<std::string> components = Split(name);
  const bool namesFile = NamesFile(components.back());
  ContainedName contained;
  std::vector<std::string> directories;
  for (const std::string& component : components) {
    if (component == kParent) {
      if (directories.empty()) return std::nullopt;
      directories.pop_back();
    } else if (!component.empty() && component != kCurrent) {
      directories.push_back(component);
    }
  }
  if (namesFile) {
    contained.file = directories.back();
    directories.pop_back();
  }
  contained.directory = Join(directories);
  return contained;
}

}  // namespace zip
