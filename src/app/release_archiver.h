// The archiver the updater stages its release with. Nothing is asked during
// an update: an entry that fails (a damaged entry, a name refused, a full
// disk) ends the extraction, an encrypted entry is not extracted, and either
// is kept as the reason the release cannot be installed.
#pragma once

#include <string>

#include "zip/archiver.h"
#include "zip/zip_records.h"

namespace app {

// What a release extracts: every name, every kind of file and directory
// (the read-only, hidden, system, volume-label, directory, archive, normal,
// compressed and not-content-indexed attribute bits).
constexpr const char* kExtractMask = "*.*";
constexpr std::int32_t kExtractAttributes = 10431;

class TReleaseArchiver : public zip::TZipArchiver {
 public:
  static constexpr std::uint32_t kOwnerMayAll = 0700;  // read, write and search by the owner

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

  // The install's directories are made by the commit; those of the staging
  // area must stay the updater's to fill, move out of and empty, whatever
  // mode the archive gives them (a read-only one would stop the commit).
  void DoExtractFile(std::string& fileName, std::uint32_t& fileAttr, const std::string& comment) override {
    TZipArchiver::DoExtractFile(fileName, fileAttr, comment);
    const bool directory = (fileAttr & zip::kDosAttrDirectory) || (!fileName.empty() && fileName.back() == '\\');
    if (directory && (fileAttr >> 16) != 0) fileAttr |= kOwnerMayAll << 16;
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
