#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "temp_dir.h"

namespace plat {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

constexpr std::uint16_t kUpdate = fmOpenReadWrite | fmShareDenyWrite;  // 0x22
constexpr std::uint16_t kRead = fmOpenRead | fmShareDenyNone;          // 0x40

TEST(FileStream, CreateEmptiesAnExistingFileAndReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string file = dir.Write("a.bin", "old contents");
  {
    TFileStream stream(file, fmCreate);
    EXPECT_EQ(stream.Size(), 0);
    stream.WriteBuffer("abcdef", 6);
  }
  TFileStream stream(file, kRead);
  char buffer[6];
  stream.Seek(2, SeekOrigin::Begin);
  EXPECT_EQ(stream.Read(buffer, 6), 4);  // short at the end
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  stream.SetPosition(4);
  EXPECT_THROW(stream.ReadBuffer(buffer, 3), EReadError);
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::Begin), -1);
}

TEST(FileStream, FailuresNameTheFile) {
  TempDir dir;
  const std::string missing = dir / "missing.zip";
  try {
    TFileStream stream(missing, kRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  // A directory is not a file, in any mode.
  EXPECT_THROW(TFileStream(dir.Path(), kRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir.Path(), fmCreate), EFCreateError);
  try {
    TStream&& stream = TFileStream(dir.Write("e", ""), kRead);
    char c;
    stream.ReadBuffer(&c, 1);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

struct SharingCase {
  const char* name;
  std::uint16_t first;
  std::uint16_t second;
  bool secondOpens;
};

TEST(FileStream, DenyWriteIsNoticedByOtherWritersButNotByReaders) {
  const SharingCase cases[] = {
      {"update then update", kUpdate, kUpdate, false},
      {"update then read", kUpdate, kRead, true},
      {"writer then update", fmOpenWrite | fmShareDenyNone, kUpdate, false},
      {"update then writer", kUpdate, fmOpenReadWrite | fmShareDenyNone, false},
      {"update then create", kUpdate, fmCreate, false},
      {"read then update", kRead, kUpdate, true},
      {"read then read", kRead, kRead, true},
      {"writer then writer", fmOpenWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
  };
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.Write("shared.zip", "PK");
    TFileStream first(file, c.first);
    std::unique_ptr<TFileStream> second;
    if (c.secondOpens) {
      EXPECT_NO_THROW(second = std::make_unique<TFileStream>(file, c.second));
    } else {
      EXPECT_THROW(second = std::make_unique<TFileStream>(file, c.second), EStreamError);
      EXPECT_EQ(ReadAll(file), "PK");  // a refused create empties nothing
    }
  }
}

TEST(FileStream, ClosingReleasesTheSharingLock) {
  TempDir dir;
  const std::string file = dir.Write("shared.zip", "PK");
  { TFileStream first(file, kUpdate); }
  EXPECT_NO_THROW(TFileStream(file, kUpdate));
}

TEST(MemoryStream, GrowsOnWriteAndCopiesBetweenStreams) {
  TMemoryStream memory;
  memory.WriteBuffer("hello", 5);
  memory.SetPosition(8);
  memory.WriteBuffer("!", 1);
  EXPECT_EQ(memory.Size(), 9);
  EXPECT_EQ(memory.Data()[6], 0);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(memory, 0), 9);
  EXPECT_EQ(copy.Data(), memory.Data());
  copy.SetSize(2);
  EXPECT_EQ(copy.Position(), 2);
  char buffer[4];
  EXPECT_EQ(copy.Read(buffer, 4), 0);
}

}  // namespace
}  // namespace plat
