// The archiver as zatool's x and t commands run it: every entry that fails
// is reported on stderr, one line each, and sets the exit status; so does an
// entry left out because no password fitted. A directory that had to be
// rebuilt is a warning.
#pragma once

#include <string>

#include "extract_options.h"
#include "zip/archiver.h"

namespace zatool {

class CheckedArchiver : public zip::TZipArchiver {
 public:
  CheckedArchiver();

  // Opens the archive with the options' password, names, overwrite mode and
  // destination, and reports its damage.
  void OpenChecked(const ExtractOptions& options);
  int ExitCode() const;

  // A failure of `fileName`; the exit status is at least `status`.
  void ReportFailure(const std::string& fileName, const std::string& message, int status = kExitDamaged);

  using zip::TBaseArchiver::DecodeItem;

 protected:
  void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) override;

 private:
  int status_ = kExitOk;
  bool warned_ = false;
};

// The exit status of an engine error: a write that failed, or damage.
int StatusOf(std::int32_t nativeError);

}  // namespace zatool
