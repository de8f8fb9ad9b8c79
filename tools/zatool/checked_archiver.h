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

  // Password, names, overwrite mode and destination as the options say.
  void Apply(const ExtractOptions& options);

  int FailedEntries() const { return failed_; }
  // Reports the damage of the open archive that extraction reads past.
  void ReportDamage();
  void ReportFailure(const std::string& fileName, const std::string& message);

  using zip::TBaseArchiver::DecodeItem;

 protected:
  void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) override;

 private:
  int failed_ = 0;
};

}  // namespace zatool
