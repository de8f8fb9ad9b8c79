// The archiver as zatool's x and t commands run it: every entry that fails
// is reported on stderr, one line each, and counted; so is an entry left out
// because no password fitted.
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
  int ExitCode() const { return failed_ == 0 ? kExitOk : kExitFailure; }

  void ReportFailure(const std::string& fileName, const std::string& message);

  using zip::TBaseArchiver::DecodeItem;

 protected:
  void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) override;

 private:
  int failed_ = 0;
};

}  // namespace zatool
