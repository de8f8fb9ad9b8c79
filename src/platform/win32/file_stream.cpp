// Sharing is the system's own here: the share flags given to CreateFileW make
// it refuse any later opener, in this process or another, whose access an
// earlier opener denies, and an opener that would deny an access someone
// already has. The handle is the system's, not a C run-time descriptor: the
// platform's contained files open theirs with flags that only CreateFileW
// takes (see contained_files.cpp), and reads and writes move 64-bit counts.
#include "../file_stream.h"

#include <algorithm>

#include "attributes.h"
#include "file_time.h"
#include "handles.h"
#include "platform/file_seam.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

using win32::Native;

namespace {

constexpr std::uint16_t kAccessMask = 0x0003;
constexpr std::uint16_t kShareMask = 0x00F0;
// The most one ReadFile or WriteFile call moves.
constexpr std::int64_t kMaxTransfer = 1 << 30;

DWORD AccessFor(std::uint16_t mode) {
  if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
  switch (mode & kAccessMask) {
    case fmOpenWrite:
      return GENERIC_WRITE;
    case fmOpenReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

// What other openers may do meanwhile. The compatibility mode of MS-DOS
// days grants nothing here, like exclusive, and so does a new file.
DWORD SharingFor(std::uint16_t mode) {
  if (mode == fmCreate) return 0;
  switch (mode & kShareMask) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

// A new file empties an existing one, but only once the open has been
// granted: a file someone else holds stays as it is. Opening rather than
// replacing it also takes a hidden or system file, which CREATE_ALWAYS refuses.
HANDLE OpenFile(const std::string& fileName, std::uint16_t mode) {
  const HANDLE file = CreateFileW(win32::Widen(fileName).c_str(), AccessFor(mode), SharingFor(mode), nullptr,
                                  mode == fmCreate ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || mode != fmCreate || SetEndOfFile(file)) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// Repeats a read or write until `count` bytes have moved, the end is
// reached or it fails; returns how many moved.
template <class Step>
std::int64_t TransferAll(std::int64_t count, Step step) {
  std::int64_t done = 0;
  while (done < count) {
    DWORD moved = 0;
    if (!step(done, static_cast<DWORD>(std::min(count - done, kMaxTransfer)), moved) || moved == 0) break;
    done += moved;
  }
  return done;
}

}  // namespace

// A directory opens only with backup semantics, which this never asks for:
// a directory in the file's place is refused by the open itself.
TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
  HANDLE file = INVALID_HANDLE_VALUE;
  auto opening = [&] {
    file = OpenFile(fileName, mode);
    return file != INVALID_HANDLE_VALUE;
  };
  // Only a file made or emptied changes the file system.
  if (!(mode == fmCreate ? AnnouncedFileOperation(FileOperation::CreateFile, fileName, "", opening) : opening())) {
    if (mode == fmCreate) throw EFCreateError(fileName);
    throw EFOpenError(fileName);
  }
  handle_ = win32::Neutral(file);
}

TFileStream::~TFileStream() {
  if (Native(handle_) != INVALID_HANDLE_VALUE) CloseHandle(Native(handle_));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  return TransferAll(count, [&](std::int64_t done, DWORD chunk, DWORD& moved) {
    return ReadFile(Native(handle_), out + done, chunk, &moved, nullptr) != 0;
  });
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t written = 0;
  AnnouncedFileOperation(FileOperation::WriteFile, fileName_, "", [&] {
    SetLastError(ERROR_SUCCESS);
    written = TransferAll(count, [&](std::int64_t done, DWORD chunk, DWORD& moved) {
      return WriteFile(Native(handle_), in + done, chunk, &moved, nullptr) != 0;
    });
    // A write that takes nothing without an error means a full medium.
    if (written < count) writeError_ = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
    return written == count;
  });
  return written;
}

std::string TFileStream::WriteFailure() const {
  return writeError_ != 0 ? win32::SystemErrorText(writeError_) : std::string();
}

// The system refuses a position before the start and leaves the position
// where it was.
std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const DWORD method =
      origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(Native(handle_), distance, &position, method)) return -1;
  return position.QuadPart;
}

std::int64_t TFileStream::Size() {
  LARGE_INTEGER size{};
  return GetFileSizeEx(Native(handle_), &size) ? size.QuadPart : 0;
}

// The end of the file is where the position is: it goes there and back.
void TFileStream::SetSize(std::int64_t size) {
  const std::int64_t position = Position();
  const bool cut = AnnouncedFileOperation(FileOperation::WriteFile, fileName_, "", [&] {
    return Seek(size, SeekOrigin::Begin) == size && SetEndOfFile(Native(handle_));
  });
  Seek(position, SeekOrigin::Begin);
  if (!cut) throw EWriteError();
}

bool TFileStream::FlushBuffers() {
  return AnnouncedFileOperation(FileOperation::SyncFile, fileName_, "",
                                [&] { return FlushFileBuffers(Native(handle_)) != 0; });
}

bool TFileStream::SetLastWriteTime(std::time_t when) {
  const std::optional<FILETIME> time = win32::ToFileTime(when);
  return time && AnnouncedFileOperation(FileOperation::SetMetadata, fileName_, "", [&] {
           return SetFileTime(Native(handle_), nullptr, nullptr, &*time) != 0;
         });
}

namespace {

// The times are left as they are (zero in FILE_BASIC_INFO).
bool SetAttributesOf(HANDLE file, const std::string& name, DWORD (*change)(DWORD, std::uint32_t), std::uint32_t value) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info)) return false;
  FILE_BASIC_INFO wanted{};
  wanted.FileAttributes = change(info.FileAttributes, value);
  if (wanted.FileAttributes == info.FileAttributes) return true;
  return AnnouncedFileOperation(FileOperation::SetMetadata, name, "", [&] {
    return SetFileInformationByHandle(file, FileBasicInfo, &wanted, sizeof wanted) != 0;
  });
}

}  // namespace

bool TFileStream::SetPermissions(std::uint32_t mode) {
  return SetAttributesOf(
      Native(handle_), fileName_,
      [](DWORD attributes, std::uint32_t m) { return win32::WithReadOnly(attributes, !(m & win32::kOwnerWriteBit)); },
      mode);
}

bool TFileStream::SetDosAttributes(std::uint32_t attributes) {
  return SetAttributesOf(
      Native(handle_), fileName_, [](DWORD, std::uint32_t a) { return win32::SettableAttributes(a); }, attributes);
}

}  // namespace plat
