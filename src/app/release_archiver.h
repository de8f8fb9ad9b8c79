// The archiver the updater stages its release with. Nothing is asked during
// an update: an entry that fails (a damaged entry, a name refused, a full
// disk) ends the extraction, an encrypted entry is not extracted, and either
// is kept as the reason the release cannot be installed.
#pragma once

#include <string>

#include "zip/archiver.h"

namespace app {

// What a release extracts: every name, every kind of file and directory
// (the read-only, hidden, system, volume-label, directory, archive, normal,
// compressed and not-content-indexed attribute bits).
constexpr const char* kExtractMask = "*.*";
constexpr std::int32_t kExtractAttributes = 10431;

class TReleaseArchiver : public zip::TZipArchiver {
 public:
  using TZipArchiver::TZipArchiver;

  // Why the last extraction did not bring every entry; empty when it did.
  const std::string& Failure() const { return failure_; }
  void ResetFailure() { failure_.clear(); }

 protected:
  void DoProcessFileFailure(const std::string& fileName, zip::TZAProcessOperation /*operation*/,
                            std::int32_t /*nativeError*/, std::int32_t /*errorCode*/, const std::string& errorMessage,
                            zip::TZAAction& action) override {
    action = zip::actAbort;
    Fail(fileName + ": " + errorMessage);
  }

  void DoPassword(const std::string& fileName, std::string& /*newPassword*/, bool& skipFile) override {
    skipFile = true;
    Fail(fileName + ": entrada cifrada");
  }

  // Only a name the archive holds twice meets an existing file in staging:
  // the later entry wins, as it would have in the install.
  void DoConfirmOverwrite(const std::string& /*sourceFileName*/, std::string& /*destFileName*/,
                          bool& confirm) override {
    confirm = true;
  }

 private:
  void Fail(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
  }

  std::string failure_;
};

}  // namespace app
