// A remote archive read through the ranges fetched of it: only the
// directory is fetched to list it, an entry extracts from its own range,
// and a read of a part not fetched fails instead of reading zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "fixture_paths.h"
#include "support/temp_dir.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/range_stream.h"
#include "zip/remote_archive.h"

namespace zip {
namespace {

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The "server": a local archive, with every range asked of it noted.
struct LocalRanges {
  explicit LocalRanges(const std::string& path) : bytes(testing_support::ReadAll(path)) {}

  std::unique_ptr<TRangeStream> Stream() {
    return std::make_unique<TRangeStream>(
        static_cast<std::int64_t>(bytes.size()),
        [this](std::int64_t from, std::int64_t count, const TRangeStream::TSink& sink) {
          asked.emplace_back(from, count);
          sink(bytes.data() + from, static_cast<std::size_t>(count));
        },
        std::make_unique<plat::TMemoryStream>());
  }

  std::string bytes;
  Ranges asked;
};

TEST(RangeStream, ReadsGiveTheFetchedBytesAndNeverZerosForAHole) {
  LocalRanges server(test::Fixture("stored.zip"));
  auto stream = server.Stream();
  stream->Fetch(10, 20);
  stream->Fetch(30, 10);  // meets the range before it: one range
  stream->Fetch(15, 30);  // only the missing part is asked for
  EXPECT_EQ(server.asked, (Ranges{{10, 20}, {30, 10}, {40, 5}}));
  EXPECT_EQ(stream->FetchedBytes(), 35);
  char buffer[100];
  stream->SetPosition(12);
  EXPECT_EQ(stream->Read(buffer, 100), 33);  // up to the end of the range, fewer than asked
  EXPECT_EQ(std::string(buffer, 33), server.bytes.substr(12, 33));
  EXPECT_THROW(stream->Read(buffer, 1), ERangeNotFetched);  // at 45: a hole
  stream->SetPosition(0);
  EXPECT_THROW(stream->Read(buffer, 1), ERangeNotFetched);
  stream->SetPosition(stream->Size());
  EXPECT_EQ(stream->Read(buffer, 1), 0);  // the end, as for a file
  EXPECT_EQ(stream->Write("x", 1), 0);
  EXPECT_THROW(stream->SetSize(1), plat::EWriteError);
}

TEST(RangeStream, AHoleIsFetchedOnDemandOnlyWithinTheBudget) {
  LocalRanges server(test::Fixture("stored.zip"));
  auto stream = server.Stream();
  stream->Fetch(100, 10);
  stream->FetchOnDemand(60);
  char buffer[200];
  stream->SetPosition(50);
  EXPECT_EQ(stream->Read(buffer, 200), 50);  // the hole up to the next range
  EXPECT_EQ(server.asked.back(), (std::pair<std::int64_t, std::int64_t>{50, 50}));
  stream->SetPosition(0);
  EXPECT_THROW(stream->Read(buffer, 10), ERangeNotFetched);  // 60 + 10 > 60
  stream->FetchOnDemand(0);
  EXPECT_THROW(stream->Read(buffer, 1), ERangeNotFetched);
}

TEST(RangeStream, AFetcherThatBringsTooFewOrTooManyBytesLeavesTheHole) {
  for (const int delta : {-1, +1}) {
    std::string bytes(100, 'x');
    TRangeStream stream(
        100,
        [&](std::int64_t from, std::int64_t count, const TRangeStream::TSink& sink) {
          sink(bytes.data() + from, static_cast<std::size_t>(count + delta));
        },
        std::make_unique<plat::TMemoryStream>());
    EXPECT_THROW(stream.Fetch(10, 20), ERangeNotFetched);
    char c;
    stream.SetPosition(10);
    EXPECT_THROW(stream.Read(&c, 1), ERangeNotFetched);
  }
}

// Listing needs the tail and the directory, nothing of the entries' data;
// an entry extracts once its range is there, and one that is not fails.
TEST(RemoteArchive, TheDirectoryIsReadFromTheTailAloneAndEntriesFromTheirRanges) {
  for (const char* fixture : {"entries1500.zip", "deflated.zip"}) {
    SCOPED_TRACE(fixture);
    LocalRanges server(test::Fixture(fixture));
    auto stream = server.Stream();
    TZipArchiver archiver(nullptr);
    OpenRemoteArchive(archiver, *stream, stream->Size());
    const TZADirManager& directory = *archiver.DirManager();
    const std::int64_t size = stream->Size();
    const std::int64_t directoryStart = static_cast<std::int64_t>(directory.EndRecord.DirectoryOffset);
    ASSERT_FALSE(server.asked.empty());
    EXPECT_EQ(server.asked.front(), (std::pair<std::int64_t, std::int64_t>{size - EndRecordTail(size), EndRecordTail(size)}));
    const std::int64_t tailStart = size - EndRecordTail(size);
    for (const auto& [from, count] : server.asked) EXPECT_GE(from, std::min(directoryStart, tailStart));
    EXPECT_EQ(static_cast<std::size_t>(directory.Items.Count()), test::ReadListing(fixture).size());

    const TDirItem& last = directory.Items.ItemPtr(directory.Items.Count() - 1);
    plat::TMemoryStream output;
    if (static_cast<std::int64_t>(last.LocalHeaderPosition()) < tailStart) {
      EXPECT_THROW(archiver.DecodeItem(directory.Items.Count() - 1, output), ERangeNotFetched);
    }
    stream->Fetch(static_cast<std::int64_t>(last.LocalHeaderPosition()),
                  static_cast<std::int64_t>(last.ExtentLimit - last.LocalHeaderPosition()));
    plat::TMemoryStream again;
    archiver.DecodeItem(directory.Items.Count() - 1, again);
    EXPECT_EQ(static_cast<std::uint64_t>(again.Size()), last.UncompressedSize());
    archiver.Close();
  }
}

// A directory that claims more than the file holds fails as it does for a
// local file, and one larger than the budget is not fetched.
TEST(RemoteArchive, ADirectoryOutsideTheFileOrBeyondTheBudgetFails) {
  {
    LocalRanges server(test::Fixture("dir_size_too_big.zip"));
    auto stream = server.Stream();
    TZipArchiver archiver(nullptr);
    EXPECT_ANY_THROW(OpenRemoteArchive(archiver, *stream, stream->Size()));
    EXPECT_FALSE(archiver.IsOpen());
  }
  {
    LocalRanges server(test::Fixture("entries1500.zip"));
    auto stream = server.Stream();
    TZipArchiver archiver(nullptr);
    if (stream->Size() > EndRecordTail(stream->Size())) {
      EXPECT_THROW(OpenRemoteArchive(archiver, *stream, EndRecordTail(stream->Size())), ERangeNotFetched);
      EXPECT_FALSE(archiver.IsOpen());
    }
  }
}

}  // namespace
}  // namespace zip
