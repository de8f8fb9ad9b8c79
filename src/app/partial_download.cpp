/*
 * Writes and reads the note kept beside a partial download: one "key=value" line per field.
 * ParseNote takes the lines in any order, skips lines without '=', keeps the last value of a
 * repeated key and ignores unknown keys. It returns nullopt when any of the five identifying keys
 * is missing or the size is not a whole decimal number. The held byte count is written but never
 * read back.
 */
#include "app/partial_download.h"

#include <cstdlib>
#include <map>

namespace app {

namespace {

constexpr const char* kServerKey = "servidor";
constexpr const char* kUserKey = "usuario";
constexpr const char* kPathKey = "caminho";
constexpr const char* kSizeKey = "tamanho";
constexpr const char* kModifiedKey = "modificado";
constexpr const char* kHeldKey = "bytes";

}  // namespace

std::string NoteText(const RemoteFile& file, std::int64_t bytesHeld) {
  return std::string(kServerKey) + "=" + file.server + "\n" + kUserKey + "=" + file.user + "\n" + kPathKey + "=" +
         file.path + "\n" + kSizeKey + "=" + std::to_string(file.size) + "\n" + kModifiedKey + "=" +
         file.modified + "\n" + kHeldKey + "=" + std::to_string(bytesHeld) + "\n";
}

std::optional<RemoteFile> ParseNote(const std::string& text) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (const char* key : {kServerKey, kUserKey, kPathKey, kSizeKey, kModifiedKey})
    if (values.find(key) == values.end()) return std::nullopt;
  char* end = nullptr;
  // strtoll stops at the first character that is not a digit, so "12x" leaves end on 'x' and is
  // refused, while "-1" is accepted. An empty value would parse as 0, which is why emptiness is
  // checked on its own.
  const long long size = std::strtoll(values[kSizeKey].c_str(), &end, 10);
  if (values[kSizeKey].empty() || *end != '\0') return std::nullopt;
  return RemoteFile{values[kServerKey], values[kUserKey], values[kPathKey], size, values[kModifiedKey]};
}

}  // namespace app
