/*
 * Keeps the installed release as one decimal line ending in a newline. Writing puts the record in
 * a new file and syncs it, then moves it durably over the old record and syncs the directory.
 */
#include "app/installed_version.h"

#include "app/install_names.h"
#include "platform/durable_files.h"
#include "platform/file_stream.h"

namespace app {

namespace {

constexpr std::int64_t kLongestRecord = 32;

}  // namespace

std::optional<std::int64_t> ReadInstalledVersion() {
  try {
    const std::string text = plat::ReadFileStart(InInstall(kVersionFile), kLongestRecord);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    std::int64_t version = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      // Any non-digit is refused, and the check stops version * 10 + 9 from overflowing; "12\n"
      // gives 12, while "12" with no newline, "+3\n" or "0\n" give nullopt.
      if (text[i] < '0' || text[i] > '9' || version > (INT64_MAX - 9) / 10) return std::nullopt;
      version = version * 10 + (text[i] - '0');
    }
    return version > 0 ? std::optional(version) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool RecordInstalledVersion(std::int64_t version) {
  const std::string text = std::to_string(version) + "\n";
  plat::ForceDirectories(InInstall(kStateDirectory));
  plat::DeleteFile(InInstall(kNewVersionFile));
  try {
    plat::TFileStream(InInstall(kNewVersionFile), plat::fmCreate).WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  } catch (const std::exception&) {
    return false;
  }
  // Synced before the move, so a record that appears after a crash holds the bytes written and not
  // a truncated file.
  if (!plat::SyncFile(InInstall(kNewVersionFile))) return false;
  // A crash between these two leaves no record: the committed journal
  // entry has the version, and the next start writes it again.
  plat::DeleteFile(InInstall(kVersionFile));
  const bool moved = plat::MoveDurably(InInstall(kNewVersionFile), InInstall(kVersionFile)) == plat::MoveResult::Moved;
  // The directory is synced so that the rename itself is on the disk.
  plat::SyncDirectory(InInstall(kStateDirectory));
  return moved;
}

}  // namespace app
