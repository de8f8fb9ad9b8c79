/*
 * Maps each error code to a message through a table indexed by the code; many codes share one
 * message, so ErrorCode groups related codes under one number. A compile-time check keeps each row
 * at its code's index, MessageOfCode falls back to the unknown-error message, and FillPlaces puts
 * arguments into a message's "%s" and "%d" places.
 */
#include "zip/za_messages.h"

#include <array>
#include <string>
#include <vector>

namespace zip {

namespace {

// The messages, each written once; several codes share one.
constexpr ZAMessage kUnknownError{0, "Unknown error"};
// Eight codes share this message, so message number 1 alone does not tell which index check
// failed.
constexpr ZAMessage kIndexOutOfBounds{1, "Index out of bounds"};
constexpr ZAMessage kInvalidCompressionMode{2, "Invalid compression mode. Mode must be in [0-9] range"};
constexpr ZAMessage kNilPointer{3, "Unexpected nil pointer"};
constexpr ZAMessage kInvalidSizeOrCheckSum{4, "Invalid size or check sum of file or unsupported compression format"};
// Three codes share it: two on opening and one for in-memory archives.
constexpr ZAMessage kBlankFileName{5, "File name is blank. Specify appropriate file name"};
// Ten codes share this text; when a code is raised without an argument, the "%s" stays in the
// text.
constexpr ZAMessage kFileNotFound{6, "File \"%s\" not found"};
constexpr ZAMessage kArchiveNotOpen{7, "Archive is not open"};
constexpr ZAMessage kSFXStubNotSpecified{8, "SFXStub property is not specified"};
constexpr ZAMessage kCannotCreateFile{9, "Cannot create file \"%s\""};
constexpr ZAMessage kCannotCreateDirectory{10, "Cannot create directory \"%s\""};
constexpr ZAMessage kUpdateNotStarted{11, "Internal error. Update is not started"};
constexpr ZAMessage kCannotOpenFile{12, "Cannot open file \"%s\""};
constexpr ZAMessage kUpdateNotEnded{
    13, "Cannot proceed when update is not ended. Preceding EndUpdate call is required."};
constexpr ZAMessage kCannotDeleteFile{14, "Cannot delete file \"%s\""};
constexpr ZAMessage kInMemoryCreateOnly{15, "In-memory archive can be created only"};
constexpr ZAMessage kReadOnlyMode{16, "File is open in read-only mode"};
// Both places are filled in order from the first two arguments, taken as text.
constexpr ZAMessage kInvalidCompressedSize{17, "Invalid compressed size, rfs.size = %d, count = %d"};
constexpr ZAMessage kInvalidArchive{18, "Invalid archive file."};
constexpr ZAMessage kOutputFileLocked{
    19, "Cannot create output file. Probably file is locked by another process. FileName = '%s'."};
constexpr ZAMessage kArchiveIsOpen{20, "Archive is open. You should close it beore performing this operation."};
// Used by zeCannotCreateDirectory39 and has no place for a name, unlike message 10, which
// zeCannotCreateDirectory uses.
constexpr ZAMessage kUnableToCreateDirectory{21, "Unable to create directory"};
constexpr ZAMessage kZip64EndRecordMissing{22, "Cannot find Zip64 directory end record"};
// Shared by zeZip64NotEnabled41 and zeZip64NotEnabled43.
constexpr ZAMessage kZip64NotEnabled{23, "Cannot compress file '%s'. Zip64 mode is not enabled"};
// Shared by the missing end record on a volume and the cancelled volume request.
constexpr ZAMessage kOpeningAborted{24, "Cannot open archive file. Opening aborted or invalid file"};
constexpr ZAMessage kWriteToStream{25, "Write to stream error: %s"};
constexpr ZAMessage kStubExceedsVolume{26, "Cannot place SFX stub on volume. Volume size limit is too small"};
constexpr ZAMessage kDamagedArchive{27, "Archive is damaged. Open failed"};
constexpr ZAMessage kMakeSFXOnVolumes{
    28, "MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive creation instead of "
        "MakeSFX"};
constexpr ZAMessage kStubAlreadyThere{29, "Archive already has SFX stub"};
constexpr ZAMessage kMultiVolumeCustomStream{30, "Multi-volume archive is not allowed for custom stream"};
constexpr ZAMessage kMultiVolumeModification{
    31, "Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to add files "
        "several times"};
constexpr ZAMessage kDeflate64{32, "Deflate64 compression method is not supported"};
constexpr ZAMessage kMakeSFX{33, "MakeSFX error"};
// The last row's message; codes run 0 to 57 while message numbers run only 0 to 34.
constexpr ZAMessage kOverlappingEntry{34, "Invalid zip file with overlapped components (possible zip bomb)"};

// The row refers to one of the constants above, which live for the whole program.
struct ZAError {
  ZAErrorCode code;
  const ZAMessage& message;
};

// Every code with its message, in the order of the codes.
constexpr std::array<ZAError, 58> kErrors = {{
    {zeUnknown, kUnknownError},
    {zeDirSetItemIndex, kIndexOutOfBounds},
    {zeDirGetItemIndex, kIndexOutOfBounds},
    {zeDirItemPtrIndex, kIndexOutOfBounds},
    {zeDirDeleteIndex, kIndexOutOfBounds},
    {zeInvalidCompressionMode, kInvalidCompressionMode},
    {zeNilPointer, kNilPointer},
    {zeItemIndex7, kIndexOutOfBounds},
    {zeCorruptedData, kInvalidSizeOrCheckSum},
    {zeBlankFileNameOnOpen, kBlankFileName},
    {zeBlankFileNameOnOpenMode, kBlankFileName},
    {zeFileNotFound11, kFileNotFound},
    {zeArchiveFileNotFound, kFileNotFound},
    {zeArchiveNotOpen, kArchiveNotOpen},
    {zeArchiveNotOpen14, kArchiveNotOpen},
    {zeFileNotFound15, kFileNotFound},
    {zeDecodeItemIndex, kIndexOutOfBounds},
    {zeSFXStubNotSpecified, kSFXStubNotSpecified},
    {zeFileNotFound18, kFileNotFound},
    {zeCannotCreateFile, kCannotCreateFile},
    {zeCannotCreateDirectory, kCannotCreateDirectory},
    {zeItemIndex21, kIndexOutOfBounds},
    {zeUpdateNotStarted22, kUpdateNotStarted},
    {zeCannotCreateFile23, kCannotCreateFile},
    {zeItemIndex24, kIndexOutOfBounds},
    {zeUpdateNotStarted25, kUpdateNotStarted},
    {zeUpdatePending, kUpdateNotEnded},
    {zeCannotDeleteFile, kCannotDeleteFile},
    {zeInMemoryCreateOnly, kInMemoryCreateOnly},
    {zeBlankFileNameInMemory, kBlankFileName},
    {zeFileNotFound30, kFileNotFound},
    {zeFileNotFound31, kFileNotFound},
    {zeReadOnlyMode, kReadOnlyMode},
    {zeCannotOpenFile, kCannotOpenFile},
    {zeInvalidCompressedSize, kInvalidCompressedSize},
    {zeInvalidArchive, kInvalidArchive},
    {zeOutputFileLocked, kOutputFileLocked},
    {zeArchiveIsOpen, kArchiveIsOpen},
    {zeFileNotFound38, kFileNotFound},
    {zeCannotCreateDirectory39, kUnableToCreateDirectory},
    {zeZip64EndRecordMissing, kZip64EndRecordMissing},
    {zeZip64NotEnabled41, kZip64NotEnabled},
    {zeFileNotFound42, kFileNotFound},
    {zeZip64NotEnabled43, kZip64NotEnabled},
    {zeNoEndRecordOnVolume, kOpeningAborted},
    {zeVolumeRequestCancelled, kOpeningAborted},
    {zeWriteToStream, kWriteToStream},
    {zeStubExceedsVolume, kStubExceedsVolume},
    {zeDamagedArchive, kDamagedArchive},
    {zeMakeSFXOnVolumes, kMakeSFXOnVolumes},
    {zeStubAlreadyThere, kStubAlreadyThere},
    {zeMultiVolumeCustomStream, kMultiVolumeCustomStream},
    {zeMultiVolumeModification, kMultiVolumeModification},
    {zeFileNotFound53, kFileNotFound},
    {zeFileNotFound54, kFileNotFound},
    {zeDeflate64, kDeflate64},
    {zeMakeSFX, kMakeSFX},
    {zeOverlappingEntry, kOverlappingEntry},
}};

// The table is looked up by position: each row must stand at its code.
constexpr bool RowsStandAtTheirCodes() {
  // A row added out of order, or one left out in the middle, shifts the rows after it and fails
  // this check at compile time.
  for (std::size_t i = 0; i < kErrors.size(); ++i)
    if (kErrors[i].code != static_cast<std::int32_t>(i)) return false;
  return true;
}
static_assert(RowsStandAtTheirCodes(), "an error row is out of place");

}  // namespace

// The code is the index itself, so a negative or too large code takes the unknown-error message
// instead of reading past the table.
const ZAMessage& MessageOfCode(std::int32_t code) {
  if (code < 0 || code >= static_cast<std::int32_t>(kErrors.size())) return kUnknownError;
  return kErrors[static_cast<std::size_t>(code)].message;
}

// Scans the text once; each "%s" or "%d" with an argument left is replaced by the whole argument.
// Places beyond the arguments stay as written and surplus arguments are ignored. Example: "count =
// %d, size = %d" with args {"10"} gives "count = 10, size = %d".
std::string FillPlaces(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' at the very end, or before any letter other than 's' or 'd', is copied as it is.
    const bool place = text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd');
    if (place && next < args.size()) {
      out += args[next++];
      // Skips the letter of the place; the argument is not scanned again, so a '%s' inside it
      // stays.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zip
