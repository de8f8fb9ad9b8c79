// The engine's texts: the error table (every native error code with its name
// and message), and the texts of the built-in prompts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip {

// Every native error code of the engine, 0 to 57. The codes this program
// raises are named after what fails; the others belong to operations it
// doesn't have and are named after their message.
enum ZAErrorCode : std::int32_t {
  zeUnknown = 0,
  zeDirSetItemIndex = 1,
  zeDirGetItemIndex = 2,
  zeDirItemPtrIndex = 3,
  zeDirDeleteIndex = 4,
  zeInvalidCompressionMode = 5,
  zeNilPointer = 6,
  zeItemIndex7 = 7,
  zeCorruptedData = 8,  // size or CRC-32 check failed, or a method that can't be decoded
  zeBlankFileNameOnOpen = 9,
  zeBlankFileNameOnOpenMode = 10,
  zeFileNotFound11 = 11,
  zeArchiveFileNotFound = 12,
  zeArchiveNotOpen = 13,
  zeArchiveNotOpen14 = 14,
  zeFileNotFound15 = 15,
  zeDecodeItemIndex = 16,
  zeSFXStubNotSpecified = 17,
  zeFileNotFound18 = 18,
  zeCannotCreateFile = 19,
  zeCannotCreateDirectory = 20,
  zeItemIndex21 = 21,
  zeUpdateNotStarted22 = 22,
  zeCannotCreateFile23 = 23,
  zeItemIndex24 = 24,
  zeUpdateNotStarted25 = 25,
  zeUpdatePending = 26,
  zeCannotDeleteFile = 27,
  zeInMemoryCreateOnly = 28,
  zeBlankFileNameInMemory = 29,
  zeFileNotFound30 = 30,
  zeFileNotFound31 = 31,
  zeReadOnlyMode = 32,
  zeCannotOpenFile = 33,
  zeInvalidCompressedSize = 34,
  zeInvalidArchive = 35,
  zeOutputFileLocked = 36,
  zeArchiveIsOpen = 37,
  zeFileNotFound38 = 38,
  zeCannotCreateDirectory39 = 39,
  zeZip64EndRecordMissing = 40,
  zeZip64NotEnabled41 = 41,
  zeFileNotFound42 = 42,
  zeZip64NotEnabled43 = 43,
  zeNoEndRecordOnVolume = 44,
  zeVolumeRequestCancelled = 45,
  zeWriteToStream = 46,
  zeStubExceedsVolume = 47,
  zeDamagedArchive = 48,
  zeMakeSFXOnVolumes = 49,
  zeStubAlreadyThere = 50,
  zeMultiVolumeCustomStream = 51,
  zeMultiVolumeModification = 52,
  zeFileNotFound53 = 53,
  zeFileNotFound54 = 54,
  zeDeflate64 = 55,
  zeMakeSFX = 56,
  zeOverlappingEntry = 57,  // an entry's bytes overlap another's or the directory: a zip bomb
};

// One of the engine's messages: its number (an exception's ErrorCode) and
// its text, where "%s" and "%d" mark where arguments go.
struct ZAMessage {
  std::int32_t number;
  const char* text;
};

// The message of a native error code; "Unknown error" (number 0) for a code
// outside the table.
const ZAMessage& MessageOfCode(std::int32_t code);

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
