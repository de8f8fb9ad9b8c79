/*
 * Builds the paths of the install and of the updater's own directory, and checks a top-level name
 * against each reserved name, folding ASCII case byte by byte.
 */
#include "app/install_names.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/process.h"

namespace app {

namespace {

// tolower is defined only for unsigned char values and EOF, so a byte above 127 goes through
// unsigned char first rather than as a negative char.
char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::string InInstall(const std::string& relative) { return "./" + relative; }

std::string InProgramDirectory(const std::string& name) { return plat::ExtractFilePath(plat::ProgramPath()) + name; }

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // Sizes are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool IsReservedName(const std::string& topLevelName) {
  for (const char* reserved : {kBackupName, kArchiveName, kLogName, kOldLogName, kPartialName, kPartialNoteName,
                               kUpdateArea})
    if (SameNameIgnoringCase(topLevelName, reserved)) return true;
  return false;
}

}  // namespace app
