// Enumerations shared by the archiver, its directory and its events.
#pragma once

#include <cstdint>

namespace zip {

enum TZACompressionLevel : std::uint8_t { clNone, clFastest, clNormal, clMax };

enum TZASpanningMode : std::uint8_t { smNone, smSpanning, smSplitting };

enum TZip64Mode : std::uint8_t { zmDisabled, zmAuto, zmAlways };

enum TZAOverwriteMode : std::uint8_t { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };

// Sharing with which the update logic opens files to be added (the
// platform's sharing bits 0x00, 0x10, 0x20, 0x30, 0x40 in this order).
enum TZAFileShareMode : std::uint8_t {
  smShareCompat,
  smShareExclusive,
  smShareDenyWrite,
  smShareDenyRead,
  smShareDenyNone
};

enum TZAStorePathMode : std::uint8_t { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };

enum TZAVolumeSize : std::uint8_t {
  vsAutoDetect,
  vsCustom,
  vs1_44MB,
  vs100MB,
  vs200MB,
  vs250MB,
  vs600MB,
  vs650MB,
  vs700MB
};

// The operation a batch run applies to an entry; the update operations
// (adding, moving, deleting, ...) take the values below opExtract.
enum TZAProcessOperation : std::uint8_t { opExtract = 4 };

enum TZAProgressPhase : std::uint8_t { ppBegin, ppRunning, ppFinish };

enum TZAAction : std::uint8_t { actRetry, actSkip, actAbort };

}  // namespace zip
