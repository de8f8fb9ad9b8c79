// Splitting paths, the same way on every platform; only the delimiters differ.
#include "files.h"
#include "path_delimiters.h"

namespace plat {

std::string ExtractFilePath(const std::string& path) {
  const std::size_t delimiter = path.find_last_of(kPathDelimiters);
  return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

std::string ExtractFileName(const std::string& path) {
  const std::size_t delimiter = path.find_last_of(kPathDelimiters);
  return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  // An empty directory stays the current directory, and on Windows "C:"
  // drive C's current directory: a delimiter would make either a root.
  if (path.empty() || kPathDelimiters.find(path.back()) != std::string_view::npos) return path;
  return path + kPathDelimiter;
}

}  // namespace plat
