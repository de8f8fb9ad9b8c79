/*
 * Implements the two option groups. Assign copies the archiver options field by field and skips
 * ShareMode. The spanning side clamps a custom volume size and turns a volume number plus the size
 * preset into a byte limit, where -1 means no limit.
 */
#include "zip/za_options.h"

#include "zip/volumes.h"

namespace zip {

void TZAOptions::Assign(const TZAOptions& other) {
  Recurse = other.Recurse;
  StorePath = other.StorePath;
  OverwriteMode = other.OverwriteMode;
  CreateDirs = other.CreateDirs;
  ReplaceReadOnly = other.ReplaceReadOnly;
  SetAttributes = other.SetAttributes;
  SearchAttr = other.SearchAttr;
  FlushBuffers = other.FlushBuffers;
  OEMFileNames = other.OEMFileNames;
  OEMNamesByHost = other.OEMNamesByHost;
  KeepModes = other.KeepModes;
}

void TZASpanningOptions::SetCustomVolumeSize(std::int64_t size) {
  // A zero or negative size is raised to kMinVolumeSize too, so a size set here is never below it.
  customVolumeSize_ = size < kMinVolumeSize ? kMinVolumeSize : size;
}

std::int64_t TZASpanningOptions::VolumeSizeLimit(std::int32_t volumeNumber) const {
  // Volume 0 takes FirstVolumeSize only when it is positive; otherwise, and for every later
  // volume, the preset decides.
  if (volumeNumber == 0 && FirstVolumeSize > 0) return FirstVolumeSize;
  switch (VolumeSize) {
    case vsAutoDetect:
      return -1;
    case vsCustom:
      return customVolumeSize_;
    case vs1_44MB:
      return kVolumeSize1_44MB;
    case vs100MB:
      return kVolumeSize100MB;
    case vs200MB:
      return kVolumeSize200MB;
    case vs250MB:
      return kVolumeSize250MB;
    case vs600MB:
      return kVolumeSize600MB;
    case vs650MB:
      return kVolumeSize650MB;
    case vs700MB:
      return kVolumeSize700MB;
  }
  return -1;
}

}  // namespace zip
