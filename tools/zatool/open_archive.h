// Opening an archive that must exist, read-only and without keeping others
// from it: a tool that only reads never creates an empty archive.
#pragma once

#include <string>

#include "zip/archiver.h"

namespace zatool {

void OpenExistingArchive(zip::TZipArchiver& archiver, const std::string& path);

}  // namespace zatool
