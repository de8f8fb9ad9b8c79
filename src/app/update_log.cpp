/*
 * Appends timestamped lines to the update log. Each Write first rotates a full log, then opens the
 * file for appending or creates it; any exception from the file is swallowed.
 */
#include "app/update_log.h"

#include <cstdio>
#include <ctime>

#include "app/install_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/local_time.h"

namespace app {

namespace {

std::string Timestamp() {
  const std::tm now = plat::FileTimeToLocalTime(std::time(nullptr));
  char text[64];  // room for any int the fields might hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  return text;
}

}  // namespace

TUpdateLog::TUpdateLog(std::string directory)
    : path_(directory + kLogName), oldPath_(std::move(directory) + kOldLogName) {}

void TUpdateLog::Write(const std::string& line) {
  RotateWhenFull();
  const std::string text = Timestamp() + "  " + line + "\n";
  try {
    const bool exists = plat::FileExists(path_);
    // An existing log is opened for writing and sought to its end, so earlier lines are kept; only
    // an absent one is created.
    plat::TFileStream log(path_, exists ? plat::fmOpenWrite | plat::fmShareDenyWrite : plat::fmCreate);
    log.Seek(0, plat::SeekOrigin::End);
    log.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const std::exception&) {
    // A full disk or a read-only directory: the update goes on without its log.
  }
}

// The size is checked before each line, so a log can pass the limit by one line. The older log is
// deleted first so the rename has no file in its way.
void TUpdateLog::RotateWhenFull() {
  if (plat::FileSize(path_) < kLogRotationSize) return;
  plat::DeleteFile(oldPath_);
  plat::RenameFile(path_, oldPath_);
}

}  // namespace app
