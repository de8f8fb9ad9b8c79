/*
 * Provides the stream errors, whole-file helpers and the buffer and copy operations every stream
 * builds on its own Read and Write. Also provides an in-memory stream whose position may lie past
 * its end.
 */
#include "file_stream.h"

#include <algorithm>
#include <cstring>

#include "sysutils.h"

namespace plat {

EFOpenError::EFOpenError(const std::string& fileName) : EStreamError(Format("Cannot open file %s", fileName.c_str())) {}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError(Format("Cannot create file %s", fileName.c_str())) {}

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

std::int64_t FileSize(const std::string& path) {
  try {
    // A failure to open also gives 0, the same as an empty file.
    return TFileStream(path, fmOpenRead | fmShareDenyNone).Size();
  } catch (const EStreamError&) {
    return 0;
  }
}

std::string ReadFileStart(const std::string& path, std::int64_t limit) {
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  // Reads at most `limit` bytes; when Read returns fewer, the text is cut to what it returned.
  std::string text(static_cast<std::size_t>(std::min(file.Size(), limit)), '\0');
  text.resize(static_cast<std::size_t>(file.Read(text.data(), static_cast<std::int64_t>(text.size()))));
  return text;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of zero or less does nothing; a short read throws rather than returning a partial
  // count.
  if (count > 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError();
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of zero means the whole source, from its start.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int64_t kChunk = 1 << 16;
  // Copies in 64 KiB pieces, e.g. 150000 bytes as 65536, 65536 and 18928. A short read throws
  // EReadError after the earlier pieces are already written.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(count, kChunk)));
  std::int64_t copied = 0;
  while (copied < count) {
    const std::int64_t n = std::min(count - copied, kChunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    copied += n;
  }
  return copied;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t available = Size() - position_;
  // Clamped at 0 when the position lies past the end; with size 10, position 8 and count 5, it
  // reads 2.
  const std::int64_t n = std::max<std::int64_t>(0, std::min(count, available));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Writing at or past the end grows the data to position + count.
  if (position_ + count > Size()) data_.resize(static_cast<std::size_t>(position_ + count));
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Size();
  // A target before the start returns -1 and leaves the position as it was; a target past the end
  // is allowed.
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  // A negative size becomes 0, and a position beyond the new size is pulled back to it.
  position_ = std::min(position_, Size());
}

}  // namespace plat
