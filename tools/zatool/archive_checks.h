// Damage that extraction reads past but a check of an archive must report:
// a directory rebuilt from local headers because the end record is missing,
// an end record that places the directory where it is not, and local headers
// that name another file than the directory does.
#pragma once

#include <string>
#include <vector>

#include "zip/archiver.h"

namespace zatool {

// One line of text per problem found in the open archive.
std::vector<std::string> FindArchiveDamage(zip::TBaseArchiver& archiver);

}  // namespace zatool
