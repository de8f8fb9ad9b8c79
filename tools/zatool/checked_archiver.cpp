#include "checked_archiver.h"

#include <algorithm>
#include <cstdio>

#include "archive_checks.h"
#include "open_archive.h"
#include "printable.h"
#include "zip/za_messages.h"

namespace zatool {

int StatusOf(std::int32_t nativeError) {
  return nativeError == zip::zeWriteToStream ? kExitWriteFailed : kExitDamaged;
}

CheckedArchiver::CheckedArchiver() : zip::TZipArchiver(nullptr) {
  // A failed entry is reported and the others still go through.
  OnProcessFileFailure = [this](plat::TComponent*, const std::string& fileName, zip::TZAProcessOperation,
                                std::int32_t nativeError, std::int32_t, const std::string& message,
                                zip::TZAAction& action) {
    ReportFailure(fileName, message, StatusOf(nativeError));
    action = zip::actSkip;
  };
}

void CheckedArchiver::OpenChecked(const ExtractOptions& options) {
  if (options.password) Password = *options.password;
  Options.OverwriteMode = options.overwrite;
  Options.KeepModes = options.keepModes;
  BaseDir = options.destination;
  zatool::OpenExistingArchive(*this, options.archive, options.names);
  const ArchiveDamage damage = FindArchiveDamage(*this);
  for (const std::string& warning : damage.warnings) {
    std::fprintf(stderr, "zatool: warning: %s: %s\n", Printable(FileName).c_str(), warning.c_str());
    warned_ = true;
  }
  for (const std::string& problem : damage.problems) ReportFailure(FileName, problem);
}

void CheckedArchiver::ReportFailure(const std::string& fileName, const std::string& message, int status) {
  std::fprintf(stderr, "zatool: %s: %s\n", Printable(fileName).c_str(), Printable(message).c_str());
  status_ = std::max(status_, status);
}

int CheckedArchiver::ExitCode() const {
  if (status_ != kExitOk) return status_;
  return warned_ ? kExitWarning : kExitOk;
}

// The built-in prompt asks on a terminal and skips the entry without one.
void CheckedArchiver::DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) {
  zip::TZipArchiver::DoPassword(fileName, newPassword, skipFile);
  if (skipFile) ReportFailure(fileName, "skipped: no password fits");
}

}  // namespace zatool
