// Byte streams: a file on disk opened with the desktop platform's open modes,
// and a growable block of memory. Archives are read and written through them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "exception.h"

namespace plat {

// Open modes of the desktop platform: the access in the low bits, the sharing
// granted to other openers in bits 4-6. fmCreate creates the file, or empties
// it when it exists.
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareCompat = 0x0000;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;
constexpr std::uint16_t fmCreate = 0xFFFF;

class EStreamError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EStreamError"; }
};

// "Cannot open file %s"
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName);
  const char* ClassName() const override { return "EFOpenError"; }
};

// "Cannot create file %s"
class EFCreateError : public EStreamError {
 public:
  explicit EFCreateError(const std::string& fileName);
  const char* ClassName() const override { return "EFCreateError"; }
};

// "Stream read error": fewer bytes than asked for were there.
class EReadError : public EStreamError {
 public:
  EReadError();
  const char* ClassName() const override { return "EReadError"; }
};

// "Stream write error": fewer bytes than given were taken.
class EWriteError : public EStreamError {
 public:
  EWriteError();
  const char* ClassName() const override { return "EWriteError"; }
};

enum class SeekOrigin { Begin, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;

  // Both return how many bytes were moved; fewer than asked means the end
  // of the data (reading) or a full medium (writing).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Returns the new position. A position past the end is allowed (reads
  // there return 0 bytes); a negative one is refused: the position stays
  // and the result is -1.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;
  // Cuts or extends the stream (new bytes are zero).
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Begin); }

  // The system's reason why the last write took fewer bytes than given (no
  // space left, a quota, an I/O error); empty when none did or the stream
  // can't tell.
  virtual std::string WriteFailure() const { return {}; }

  // Exactly `count` bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  // Copies `count` bytes from the source's position (the whole source from
  // its start when count is 0); returns the number copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TFileStream : public TStream {
 public:
  // Opens `fileName` with one of the modes above; EFOpenError (EFCreateError
  // for fmCreate) when the file can't be opened, is a directory, or another
  // opener's sharing denies the access asked for.
  TFileStream(const std::string& fileName, std::uint16_t mode);
  // Takes over a file that the platform layer has opened for reading and
  // writing (see contained_files.h): a descriptor, or a system handle. The
  // wrapper keeps an open mode, which is an integer too, from ever being
  // taken for a handle.
  struct OpenHandle {
    std::intptr_t value;
  };
  TFileStream(const std::string& fileName, OpenHandle handle) : fileName_(fileName), handle_(handle.value) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;
  std::string WriteFailure() const override;

  // Pushes the file's buffers to the medium; false when that failed.
  bool FlushBuffers();
  // Sets the last-write time through this open file (creation and access
  // times stay): set by name, it could be overtaken by the system's own
  // stamp when this writer closes.
  bool SetLastWriteTime(std::time_t when);
  // As SetPermissions and SetDosAttributes of files.h do by name, through
  // this open file: no lookup of the name, which a link may have taken.
  bool SetPermissions(std::uint32_t mode);
  bool SetDosAttributes(std::uint32_t attributes);
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::intptr_t handle_ = -1;  // a descriptor, or a system handle; -1 for none
  unsigned long writeError_ = 0;  // the system's error number of the last short write
};

// The size of the file at `path`; 0 when it cannot be opened.
std::int64_t FileSize(const std::string& path);
// The first `limit` bytes of the file (all of a shorter one), for small
// texts: a note, a key, a manifest. Throws EFOpenError or EReadError.
std::string ReadFileStart(const std::string& path, std::int64_t limit);

class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

}  // namespace plat
