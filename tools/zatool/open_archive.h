// Opening an archive that must exist, read-only and without keeping others
// from it: a tool that only reads never creates an empty archive.
#pragma once

#include <string>

#include "zip/archiver.h"

namespace zatool {

// How stored names without the UTF-8 flag are read.
enum class NameCoding { kByHost, kOem, kRaw };

// Takes --oem-names or --raw-names; false for any other argument.
bool TakeNameOption(const std::string& arg, NameCoding& coding);

// How the archiver reads stored names.
void SetNameCoding(zip::TZipArchiver& archiver, NameCoding coding);

void OpenExistingArchive(zip::TZipArchiver& archiver, const std::string& path, NameCoding coding);

}  // namespace zatool
