// A delta update: how a release on the server differs from the install,
// entry by entry, and which byte ranges of the archive bring the entries
// that changed. An entry is unchanged when the installed file of its name
// has its size and CRC-32 (and, with a manifest, the SHA-256 the manifest
// lists); when only its date or attributes differ, the installed file is
// copied into the staging with the entry's, and nothing is fetched for it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/installed_digests.h"
#include "app/release_manifest.h"
#include "zip/dir_manager.h"
#include "zip/za_options.h"

namespace app {

// Ranges nearer to each other than this are fetched as one: a round trip
// costs more than the bytes between them.
constexpr std::int64_t kRangeMergeGap = 64 * 1024;

struct ByteRange {
  std::int64_t from = 0;
  std::int64_t count = 0;

  bool operator==(const ByteRange&) const = default;
};

struct CarriedFile {
  std::int32_t index = 0;  // the entry
  std::string name;        // as staged (the entry's name)
  std::string installed;   // the installed file, relative to the install
};

// The installed file an entry's name stands for: the program is installed
// as Bremtalor.exe whatever the letter case of its entry.
std::string InstalledName(const std::string& entryName);

struct DeltaPlan {
  std::set<std::string> extracted;   // stored names: changed files, directories the install lacks
  std::vector<CarriedFile> carried;  // content unchanged, copied with the entry's date and attributes
  std::vector<ManifestFile> kept;    // left in place, as a manifest lists them (directories implied included)
  std::vector<ByteRange> ranges;     // what to fetch, merged, by position
  std::int64_t rangeBytes = 0;
  std::string fallback;              // why only the whole archive will do; empty when the plan holds

  // Nothing to fetch, copy or make: the install is the release.
  bool NothingChanged() const { return extracted.empty() && carried.empty(); }
};

// Compares every entry of the directory with the install. `probePath` is a
// scratch file for the entries' dates and attributes. The program is
// carried over whenever anything else changes: the commit makes a backup
// of it as a full update does.
DeltaPlan PlanDelta(const zip::TZADirManager& directory, const zip::TZAOptions& options, InstalledDigests& digests,
                    const ReleaseManifest* manifest, const std::string& probePath, std::int64_t archiveSize);

// Sorted by position, ranges nearer than `gap` (or overlapping) made one.
std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges, std::int64_t gap);

}  // namespace app
