// Damage that extraction reads past but a check of an archive must report:
// a directory rebuilt from local headers because the end record is missing,
// an end record that places the directory where it is not, and local headers
// that name another file than the directory does. Warnings, where the
// entries themselves may be sound: a directory rebuilt because bytes after
// the end record hide it, or read by its entry count because its size field
// is too large.
#pragma once

#include <string>
#include <vector>

#include "zip/archiver.h"

namespace zatool {

struct ArchiveDamage {
  std::vector<std::string> warnings;  // one line of text each
  std::vector<std::string> problems;
};

ArchiveDamage FindArchiveDamage(zip::TBaseArchiver& archiver);

}  // namespace zatool
