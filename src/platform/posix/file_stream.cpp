// Sharing modes are advisory on POSIX: an opener that denies writing holds an
// exclusive flock on its descriptor, an opener that writes holds a shared one,
// so each notices the other (also within one process, since flock locks
// belong to the open file, not to the process). Readers that deny nothing
// take no lock and are never refused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../file_stream.h"
#include "../file_seam.h"
#include "../files.h"
#include "modes.h"

namespace plat {

namespace {

constexpr std::uint16_t kAccessMask = 0x0003;
constexpr std::uint16_t kShareMask = 0x00F0;

int OpenFlags(std::uint16_t mode) {
  if (mode == fmCreate) return O_RDWR | O_CREAT | O_CLOEXEC;
  switch (mode & kAccessMask) {
    case fmOpenWrite:
      return O_WRONLY | O_CLOEXEC;
    case fmOpenReadWrite:
      return O_RDWR | O_CLOEXEC;
    default:
      return O_RDONLY | O_CLOEXEC;
  }
}

// The flock that stands for the sharing of this open, 0 for none.
int LockFor(std::uint16_t mode) {
  if (mode == fmCreate) return LOCK_EX;
  const std::uint16_t share = mode & kShareMask;
  if (share == fmShareExclusive || share == fmShareDenyWrite) return LOCK_EX;
  if ((mode & kAccessMask) != fmOpenRead) return LOCK_SH;
  return 0;
}

bool IsDirectory(int handle) {
  struct stat info {};
  return fstat(handle, &info) == 0 && S_ISDIR(info.st_mode);
}

bool Lock(int handle, int lock) {
  if (lock == 0) return true;
  int rc;
  do {
    rc = flock(handle, lock | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Repeats a read or write until `count` bytes have moved, the end is
// reached or it fails; returns how many moved.
template <class Step>
std::int64_t TransferAll(std::int64_t count, Step step) {
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
  auto opening = [&] {
    handle_ = open(fileName.c_str(), OpenFlags(mode), 0666);
    return handle_ >= 0 && !IsDirectory(handle_) && Lock(handle_, LockFor(mode)) &&
           (mode != fmCreate || ftruncate(handle_, 0) == 0);
  };
  // Only a file made or emptied changes the file system.
  if (mode == fmCreate ? AnnouncedFileOperation(FileOperation::CreateFile, fileName, "", opening) : opening()) return;
  if (handle_ >= 0) close(handle_);
  handle_ = -1;
  if (mode == fmCreate) throw EFCreateError(fileName);
  throw EFOpenError(fileName);
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) close(handle_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  return TransferAll(count, [&](std::int64_t done) {
    return read(handle_, out + done, static_cast<std::size_t>(count - done));
  });
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t written = 0;
  AnnouncedFileOperation(FileOperation::WriteFile, fileName_, "", [&] {
    errno = 0;
    written = TransferAll(count, [&](std::int64_t done) {
      return write(handle_, in + done, static_cast<std::size_t>(count - done));
    });
    // A write that takes nothing without an error means a full medium.
    if (written < count) writeError_ = errno != 0 ? static_cast<unsigned long>(errno) : ENOSPC;
    return written == count;
  });
  return written;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  return lseek(handle_, offset, whence);
}

std::int64_t TFileStream::Size() {
  struct stat info {};
  return fstat(handle_, &info) == 0 ? info.st_size : 0;
}

void TFileStream::SetSize(std::int64_t size) {
  if (!AnnouncedFileOperation(FileOperation::WriteFile, fileName_, "", [&] { return ftruncate(handle_, size) == 0; }))
    throw EWriteError();
}

std::string TFileStream::WriteFailure() const {
  return writeError_ != 0 ? std::strerror(static_cast<int>(writeError_)) : std::string();
}

bool TFileStream::FlushBuffers() {
  return AnnouncedFileOperation(FileOperation::SyncFile, fileName_, "", [&] { return fsync(handle_) == 0; });
}

bool TFileStream::SetLastWriteTime(std::time_t when) {
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};  // access, modification
  return AnnouncedFileOperation(FileOperation::SetMetadata, fileName_, "",
                                [&] { return futimens(handle_, times) == 0; });
}

bool TFileStream::SetPermissions(std::uint32_t mode) {
  return AnnouncedFileOperation(FileOperation::SetMetadata, fileName_, "",
                                [&] { return fchmod(handle_, static_cast<mode_t>(mode & 07777)) == 0; });
}

// Only the read-only bit has a place here; without it the file stays as it is.
bool TFileStream::SetDosAttributes(std::uint32_t attributes) {
  if ((attributes & faReadOnly) == 0) return true;
  struct stat info {};
  return fstat(handle_, &info) == 0 && SetPermissions(WithReadOnly(info.st_mode, true));
}

}  // namespace plat
