#include "checked_archiver.h"

#include <cstdio>

#include "archive_checks.h"
#include "open_archive.h"

namespace zatool {

CheckedArchiver::CheckedArchiver() : zip::TZipArchiver(nullptr) {
  // A failed entry is reported and the others still go through.
  OnProcessFileFailure = [this](plat::TComponent*, const std::string& fileName, zip::TZAProcessOperation,
                                std::int32_t, std::int32_t, const std::string& message, zip::TZAAction& action) {
    ReportFailure(fileName, message);
    action = zip::actSkip;
  };
}

void CheckedArchiver::OpenChecked(const ExtractOptions& options) {
  if (options.password) Password = *options.password;
  Options.OEMFileNames = options.oemNames;
  Options.OverwriteMode = options.overwrite;
  BaseDir = options.destination;
  zatool::OpenExistingArchive(*this, options.archive);
  for (const std::string& problem : FindArchiveDamage(*this)) ReportFailure(FileName, problem);
}

void CheckedArchiver::ReportFailure(const std::string& fileName, const std::string& message) {
  std::fprintf(stderr, "zatool: %s: %s\n", fileName.c_str(), message.c_str());
  ++failed_;
}

// The built-in prompt asks on a terminal and skips the entry without one.
void CheckedArchiver::DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) {
  zip::TZipArchiver::DoPassword(fileName, newPassword, skipFile);
  if (skipFile) ReportFailure(fileName, "skipped: no password fits");
}

}  // namespace zatool
