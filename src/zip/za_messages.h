// The engine's texts: the error message table with the map from native error
// codes to messages, and the texts of the built-in prompts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip {

// Native error codes raised in this program. Several codes share a message;
// the map below holds every code of the engine, 0 to 57.
enum ZAErrorCode : std::int32_t {
  zeDirSetItemIndex = 1,
  zeDirGetItemIndex = 2,
  zeDirItemPtrIndex = 3,
  zeDirDeleteIndex = 4,
  zeInvalidCompressionMode = 5,
  zeCorruptedData = 8,  // size or CRC-32 check failed, or a method that can't be decoded
  zeBlankFileNameOnOpen = 9,
  zeBlankFileNameOnOpenMode = 10,
  zeArchiveFileNotFound = 12,
  zeArchiveNotOpen = 13,
  zeDecodeItemIndex = 16,
  zeCannotCreateFile = 19,
  zeCannotCreateDirectory = 20,
  zeUpdatePending = 26,
  zeInMemoryCreateOnly = 28,
  zeBlankFileNameInMemory = 29,
  zeInvalidArchive = 35,
  zeZip64EndRecordMissing = 40,
  zeNoEndRecordOnVolume = 44,
  zeVolumeRequestCancelled = 45,
  zeWriteToStream = 46,
  zeStubExceedsVolume = 47,
  zeDamagedArchive = 48,
  zeDeflate64 = 55,
  zeOverlappingEntry = 57,  // an entry's bytes overlap another's or the directory: a zip bomb
};

constexpr std::int32_t kHighestErrorCode = 57;

// The message index for a native error code; 0 ("Unknown error") for a code
// outside the map.
std::int32_t MessageIndexForCode(std::int32_t code);
// The message text by index; "%s" and "%d" mark where arguments go.
const char* MessageText(std::int32_t index);

// Puts `args` into the "%s" and "%d" places of a message or prompt text, in
// order; numbers are given as text. Places without an argument stay as they are.
std::string FillPlaces(const std::string& text, const std::vector<std::string>& args);

// Texts of the built-in prompts.
constexpr const char* kSOverwriteFile = "Overwrite file \"%s\" with \"%s\"";
constexpr const char* kSPasswordCaption = "Password for \"%s\"";
constexpr const char* kSPasswordPrompt = "Enter password: ";
constexpr const char* kSProcessFileFailure = "%s. File processing error, possibly disk is full";
constexpr const char* kSInsertBlankDisk = "Please insert a blank disk #%d";
constexpr const char* kSInsertFirstDisk = "Please insert the first disk";
constexpr const char* kSInsertLastDisk = "Please insert the last disk";
constexpr const char* kSLastDiskFileNotFound =
    "File '%s' not found on inserted disk. Please insert last disk with required file";
constexpr const char* kSInsertDisk = "Please insert disk #%d";
constexpr const char* kSDiskFull =
    "Disk is full. Required free space: %d bytes, but available only: %d bytes. Clean the disk or find another blank "
    "disk";

// Raised with the common exception type, not as an engine error.
constexpr const char* kSSpanningModeOnOpenArchive = "Cannot set spanning mode on open archive";

}  // namespace zip
