// The archiver's two option groups.
#pragma once

#include <cstdint>

#include "zip/za_types.h"

namespace zip {

// Attribute filter of a selection: hidden, system, volume label and directory
// entries (and every other kind) pass.
constexpr std::int32_t kDefaultSearchAttr = 10431;  // 0x28BF

class TZAOptions {
 public:
  TZAOptions() = default;
  TZAOptions(const TZAOptions&) = default;
  // Use Assign: it leaves ShareMode alone.
  TZAOptions& operator=(const TZAOptions&) = delete;

  bool Recurse = true;
  TZAStorePathMode StorePath = spRelativePath;
  TZAFileShareMode ShareMode = smShareDenyNone;
  TZAOverwriteMode OverwriteMode = omAlways;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  bool SetAttributes = true;
  std::int32_t SearchAttr = kDefaultSearchAttr;
  bool FlushBuffers = true;
  bool OEMFileNames = true;
  // With OEMFileNames: only names of entries made on MS-DOS or Windows are
  // taken as OEM text; those of other systems stay the bytes they are.
  bool OEMNamesByHost = false;
  // Stored Unix modes are applied whole; by default the set-user-id,
  // set-group-id and world-write bits are left out.
  bool KeepModes = false;

  // Copies every option except ShareMode.
  void Assign(const TZAOptions& other);
};

class TZASpanningOptions {
 public:
  bool AdvancedNaming = true;
  std::int64_t FirstVolumeSize = 0;
  TZAVolumeSize VolumeSize = vsAutoDetect;

  std::int64_t CustomVolumeSize() const { return customVolumeSize_; }
  // Values below the smallest volume size are raised to it.
  void SetCustomVolumeSize(std::int64_t size);

  // Size limit of one volume in bytes; -1 means no limit (the free space of
  // the medium decides).
  std::int64_t VolumeSizeLimit(std::int32_t volumeNumber) const;

 private:
  std::int64_t customVolumeSize_ = 0;
};

}  // namespace zip
