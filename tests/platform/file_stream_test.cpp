/*
 * Tests the file and memory streams: open modes, short and failing reads, error messages that
 * carry the path, sharing between two openers of one file, a write time that lasts past close, and
 * memory streams that grow and copy. Each test works in its own TempDir. The sharing cases run
 * from a table whose expected result is picked per platform by PerPlatform::Here, with the POSIX
 * value first. Streams are closed by leaving their scope, so the braces decide when a lock is
 * dropped or a file is closed.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/files.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"

namespace plat {
namespace {

using testing_support::PerPlatform;
using testing_support::ReadAll;
using testing_support::TempDir;

// A mode word is an open mode ORed with a share mode; the table below shows kUpdate refusing a
// second updater and kRead refusing nobody.
constexpr std::uint16_t kUpdate = fmOpenReadWrite | fmShareDenyWrite;  // 0x22
constexpr std::uint16_t kRead = fmOpenRead | fmShareDenyNone;          // 0x40

TEST(FileStream, CreateEmptiesAnExistingFileAndReadsBackWhatWasWritten) {
  TempDir dir;
  const std::string file = dir.Write("a.bin", "old contents");
  {
    // fmCreate empties the existing file, hence size 0; the braces close this stream before the
    // same file is opened again for reading.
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
  // ReadBuffer throws when it cannot fill the whole count, unlike Read: from position 4 only 2 of
  // the 3 bytes asked remain.
  EXPECT_THROW(stream.ReadBuffer(buffer, 3), EReadError);
  // A seek before the start returns -1.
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
    // Binding the temporary to a TStream rvalue reference keeps it alive for the block and calls
    // ReadBuffer through the base type; an empty file gives the generic read error, not one naming
    // the file.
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
  // Sharing is the system's on Windows; on POSIX an opener that denies
  // nothing and only reads takes no lock, so it neither notices nor is
  // noticed by the others.
  PerPlatform<bool> secondOpens;
};

TEST(FileStream, SharingDecidesWhoElseMayOpen) {
  constexpr std::uint16_t kWriter = fmOpenWrite | fmShareDenyNone;
  const SharingCase cases[] = {
      {"update then update", kUpdate, kUpdate, {false, false}},
      {"update then read", kUpdate, kRead, {true, true}},
      {"writer then update", kWriter, kUpdate, {false, false}},
      {"update then writer", kUpdate, fmOpenReadWrite | fmShareDenyNone, {false, false}},
      {"update then create", kUpdate, fmCreate, {false, false}},
      {"read then update", kRead, kUpdate, {true, true}},
      {"read then read", kRead, kRead, {true, true}},
      {"writer then writer", kWriter, fmOpenReadWrite | fmShareDenyNone, {true, true}},
      {"reader denying writes then writer", fmOpenRead | fmShareDenyWrite, kWriter, {false, false}},
      {"exclusive then read", fmOpenRead | fmShareExclusive, kRead, {true, false}},
      {"read then create", kRead, fmCreate, {true, false}},
      {"compatible then compatible", fmOpenRead | fmShareCompat, fmOpenRead | fmShareCompat, {true, false}},
  };
  // Each case gets a fresh directory and file, so one case's refused or emptied file cannot affect
  // the next.
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.Write("shared.zip", "PK");
    bool secondOpened = false;
    {
      TFileStream first(file, c.first);
      try {
        TFileStream second(file, c.second);
        secondOpened = true;
      } catch (const EStreamError&) {
      }
    }
    // Here picks the POSIX or Windows column; both streams are already closed by this point.
    EXPECT_EQ(secondOpened, c.secondOpens.Here());
    if (!secondOpened) {
      EXPECT_EQ(ReadAll(file), "PK");  // a refused create empties nothing
    }
  }
}

TEST(FileStream, ClosingReleasesTheSharingLock) {
  TempDir dir;
  const std::string file = dir.Write("shared.zip", "PK");
  { TFileStream first(file, kUpdate); }
  // This second update open would throw if the first stream's lock had outlived its scope.
  EXPECT_NO_THROW(TFileStream(file, kUpdate));
}

// The system stamps a file it has seen written when the writer closes it,
// unless the writer set the time itself.
TEST(FileStream, TimeSetThroughTheOpenFileOutlastsItsClose) {
  TempDir dir;
  const std::string file = dir / "stamped.txt";
  const std::time_t when = 1589710830;  // 2020-05-17 10:20:30 UTC
  {
    TFileStream stream(file, fmCreate);
    stream.WriteBuffer("data", 4);
    EXPECT_TRUE(stream.SetLastWriteTime(when));
  }
  // Read back by path after the close, so this checks that the time set through the handle was not
  // replaced when the stream closed.
  EXPECT_EQ(GetLastWriteTime(file), when);
}

TEST(MemoryStream, GrowsOnWriteAndCopiesBetweenStreams) {
  TMemoryStream memory;
  memory.WriteBuffer("hello", 5);
  memory.SetPosition(8);
  memory.WriteBuffer("!", 1);
  EXPECT_EQ(memory.Size(), 9);
  // Writing at position 8, past the 5 bytes so far, leaves a gap that reads as zero: byte 6 is 0
  // and the size becomes 9.
  EXPECT_EQ(memory.Data()[6], 0);
  TMemoryStream copy;
  // The source's position is at its end (9) after the writes, yet 9 bytes are copied, so a count
  // of 0 copies the whole source from its start.
  EXPECT_EQ(copy.CopyFrom(memory, 0), 9);
  EXPECT_EQ(copy.Data(), memory.Data());
  copy.SetSize(2);
  // Shrinking to 2 moves the position, which was 9 after the copy, back to the new end, so the
  // read below gets 0 bytes.
  EXPECT_EQ(copy.Position(), 2);
  char buffer[4];
  EXPECT_EQ(copy.Read(buffer, 4), 0);
}

}  // namespace
}  // namespace plat
