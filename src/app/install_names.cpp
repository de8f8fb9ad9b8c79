#include "app/install_names.h"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::string InInstall(const std::string& relative) { return "./" + relative; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool IsReservedName(const std::string& topLevelName) {
  for (const char* reserved : {kBackupName, kArchiveName, kLogName, kOldLogName, kUpdateArea})
    if (SameNameIgnoringCase(topLevelName, reserved)) return true;
  return false;
}

}  // namespace app
