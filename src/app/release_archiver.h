// The archiver the updater extracts its release with: the engine's own
// prompts, plus a record of whether every entry arrived. An entry skipped or
// an extraction aborted leaves a release that must not replace the program.
#pragma once

#include "zip/archiver.h"

namespace app {

class TReleaseArchiver : public zip::TZipArchiver {
 public:
  using TZipArchiver::TZipArchiver;

  // True when some entry of the last extraction was skipped or the
  // extraction was aborted.
  bool Incomplete() const { return incomplete_; }
  void ResetIncomplete() { incomplete_ = false; }

 protected:
  void DoProcessFileFailure(const std::string& fileName, zip::TZAProcessOperation operation,
                            std::int32_t nativeError, std::int32_t errorCode, const std::string& errorMessage,
                            zip::TZAAction& action) override {
    TZipArchiver::DoProcessFileFailure(fileName, operation, nativeError, errorCode, errorMessage, action);
    if (action != zip::actRetry) incomplete_ = true;
  }

  void DoPassword(const std::string& fileName, std::string& newPassword, bool& skipFile) override {
    TZipArchiver::DoPassword(fileName, newPassword, skipFile);
    if (skipFile) incomplete_ = true;
  }

 private:
  bool incomplete_ = false;
};

}  // namespace app
