// Reading the directories of archives made by the real tools and by hand.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture_paths.h"
#include "platform/file_stream.h"
#include "support/temp_dir.h"
#include "zip/archiver.h"
#include "zip/dir_manager.h"
#include "zip/extra_field.h"
#include "zip/za_exception.h"

namespace zip {
namespace {

using test::Fixture;

// Each test drives the one archiver_ through the Open helper, and every Open points it at another
// fixture.
class Directory : public ::testing::Test {
 protected:
  // The helper returns the archiver's current directory manager, and the tests here read that
  // reference before they call Open again.
  TZADirManager& Open(const std::string& fixture) {
    archiver_.FileName = Fixture(fixture);
    archiver_.Open();
    return *archiver_.DirManager();
  }
  // Reads archiver_.DirManager() anew on each call, so the names come from the archive opened
  // last, in directory order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const TZADirArray& items = archiver_.DirManager()->Items;
    for (std::int32_t i = 0; i < items.Count(); ++i) names.push_back(items.ItemPtr(i).FileName);
    return names;
  }

  // Options set on it in a test, such as OEMFileNames or AcceptDamagedArchives, stay in effect for
  // every later Open in that test.
  TZipArchiver archiver_{nullptr};
};

// Every entry as Python's zipfile sees it. Directory entries behind a stub
// keep the positions they store; zipfile moves those too.
TEST_F(Directory, AgreesWithPythonsZipfile) {
  // Each fixture has a listing that test::ReadListing returns, and the directory must match it
  // entry by entry and in the same order.
  for (const char* fixture : {"stored.zip", "deflated.zip", "zip64.zip", "encrypted.zip", "sfx_relative.exe",
                              "sfx_adjusted.exe", "sevenzip.zip", "entries1500.zip", "empty.zip",
                              "zip64_records.zip", "zip64_records_stub.zip", "utf8_name.zip"}) {
    SCOPED_TRACE(fixture);
    const TZADirArray& items = Open(fixture).Items;
    const std::vector<test::ListedEntry> expected = test::ReadListing(fixture);
    // ASSERT_EQ returns from the whole test, so a count mismatch also skips the fixtures after
    // this one.
    ASSERT_EQ(items.Count(), static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TDirItem& item = items.ItemPtr(static_cast<std::int32_t>(i));
      const test::ListedEntry& e = expected[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(item.FileName, e.name);
      EXPECT_EQ(item.CompressedSize(), e.compressedSize);
      EXPECT_EQ(item.UncompressedSize(), e.size);
      EXPECT_EQ(item.CentralDir.Crc32, e.crc);
      EXPECT_EQ(item.CentralDir.Method, e.method);
      // Only the low byte is compared, which is the byte the zip format gives to MS-DOS
      // attributes.
      EXPECT_EQ(item.CentralDir.ExternalAttributes & 0xFF, e.attributes);
      if (!item.IsDirectory()) {
        EXPECT_EQ(item.LocalHeaderPosition(), e.position);
      }
    }
  }
}

// Directory reading stands alone: a stream and the name options, no
// archiver and no volumes.
TEST(DirectoryAlone, ReadsAStreamWithoutAnArchiver) {
  // Default name options, with no archiver behind them.
  const TZAOptions options;
  for (const char* fixture : {"stored.zip", "zip64_records.zip", "sfx_adjusted.exe"}) {
    SCOPED_TRACE(fixture);
    plat::TFileStream stream(Fixture(fixture), plat::fmOpenRead | plat::fmShareDenyNone);
    // The directory is declared after the stream, so it is destroyed first and the stream it reads
    // is still alive while it exists.
    TZADirManager directory(&stream, TZADirOwner(options), false);
    directory.ReadDirectory();
    const std::vector<test::ListedEntry> expected = test::ReadListing(fixture);
    ASSERT_EQ(directory.Items.Count(), static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TDirItem& item = directory.Items.ItemPtr(static_cast<std::int32_t>(i));
      EXPECT_EQ(item.FileName, expected[i].name);
      EXPECT_EQ(item.CompressedSize(), expected[i].compressedSize);
      if (!item.IsDirectory()) {
        EXPECT_EQ(item.LocalHeaderPosition(), expected[i].position);
      }
    }
  }
}

TEST_F(Directory, KeepsCommentsAndFindsZip64RecordsWhatever64ModeSays) {
  TZADirManager& stored = Open("stored.zip");
  EXPECT_EQ(stored.ArchiveComment, "Archive comment");
  EXPECT_EQ(stored.Items.ItemPtr(0).Comment, "entry comment");
  EXPECT_FALSE(stored.IsZip64);

  // Checking that Zip64Mode is still zmDisabled before opening zip64.zip shows the Zip64 records
  // are read whatever that mode says.
  ASSERT_EQ(archiver_.Zip64Mode, zmDisabled);
  TZADirManager& zip64 = Open("zip64.zip");
  EXPECT_TRUE(zip64.IsZip64);
  EXPECT_EQ(zip64.Zip64EndRecord.TotalEntries, 6u);
}

TEST_F(Directory, CommentMustReachExactlyToTheEnd) {
  TZADirManager& exact = Open("comment_exact.zip");
  // The comment ends on the file's last byte, so the end record is accepted and no recovery scan
  // runs.
  EXPECT_FALSE(exact.Recovered);
  EXPECT_EQ(exact.ArchiveComment, "to the very end");

  // One byte more: no end record, the local headers are scanned instead.
  TZADirManager& trailing = Open("comment_trailing.zip");
  // The end record is rejected, so the names come from the scan and no archive comment is set.
  EXPECT_TRUE(trailing.Recovered);
  EXPECT_EQ(trailing.ArchiveComment, "");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Directory, TheEndSignatureNearestTheEndWinsOnlyWhenItsCommentFits) {
  // The signature nearest the end has a comment that fits the bytes after it, so its record is
  // used: no entries, and the comment "tail".
  TZADirManager& fake = Open("second_end_wins.zip");
  EXPECT_EQ(fake.Items.Count(), 0);
  EXPECT_EQ(fake.ArchiveComment, "tail");

  // Here the later signature's comment would not fit, so the earlier record is used, and its
  // comment holds the skipped signature's bytes.
  TZADirManager& real = Open("second_end_skipped.zip");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(real.ArchiveComment, "xPK\x05\x06");  // cut at the first NUL
}

TEST_F(Directory, Zip64ValuesReplaceSaturatedFieldsAsFarAsTheBlockHoldsThem) {
  const TZADirArray& items = Open("short_zip64_block.zip").Items;
  const TDirItem& item = items.ItemPtr(0);
  EXPECT_TRUE(item.HasZip64Block());
  // The expected values are 3 for the uncompressed size and 0 for the compressed size, as far as
  // this short block reaches.
  EXPECT_EQ(item.UncompressedSize64(), 3u);
  EXPECT_EQ(item.CompressedSize64(), 0u);
  // The next entry's name still parses, so the short block did not shift the reading of the
  // directory.
  EXPECT_EQ(items.ItemPtr(1).FileName, "next.txt");
}

TEST_F(Directory, ExtraBlocksAreKeptAndAnOverlongOneIsCutToTheField) {
  const TZADirArray& items = Open("extra_overrun.zip").Items;
  ASSERT_EQ(items.Count(), 3);
  const TDirItem& first = items.ItemPtr(0);
  // ExtraBlocks splits the raw bytes of the field; the second block says it is longer than the
  // field, and its data is cut to the field's end, which is "abcdef".
  const std::vector<TExtraBlockView> firstBlocks = ExtraBlocks(first.ExtraField);
  ASSERT_EQ(firstBlocks.size(), 2u);
  EXPECT_EQ(firstBlocks[0].HeaderID, 0x5455);
  EXPECT_EQ(firstBlocks[1].HeaderID, 0xCAFE);
  EXPECT_EQ(std::string(firstBlocks[1].Data, firstBlocks[1].Data + firstBlocks[1].DataSize), "abcdef");
  EXPECT_EQ(first.Comment, "c1");
  // Two bytes too few for a block header end the field.
  const TDirItem& second = items.ItemPtr(1);
  const std::vector<TExtraBlockView> secondBlocks = ExtraBlocks(second.ExtraField);
  ASSERT_EQ(secondBlocks.size(), 1u);
  // Only 2 data bytes are left for this block before the field ends.
  EXPECT_EQ(secondBlocks[0].DataSize, 2u);
  EXPECT_EQ(second.Comment, "c2");
  // The third entry parses normally, so the overruns in the first two entries did not move the
  // reader off the directory.
  EXPECT_EQ(items.ItemPtr(2).FileName, "third.txt");
}

TEST_F(Directory, FirstGrowthOfTheListFitsAllEntries) {
  const TZADirArray& items = Open("entries1500.zip").Items;
  EXPECT_EQ(items.Count(), 1500);
  // Capacity equals Count, so the list was sized once to the entry count and never grew past it.
  EXPECT_EQ(items.Capacity(), 1500);
}

TEST_F(Directory, AStubIsFoundWhetherPositionsCountItOrNot) {
  TZADirManager& relative = Open("sfx_relative.exe");
  // The first entry's local header sits right after a 1000-byte stub.
  EXPECT_EQ(relative.StubOffset, 1000);
  std::vector<std::uint64_t> relativePositions;
  for (std::int32_t i = 0; i < relative.Items.Count(); ++i)
    relativePositions.push_back(relative.Items.ItemPtr(i).LocalHeaderPosition());
  // The stored positions do not count the stub, so the reader adds 1000, and the first entry reads
  // as 1000.
  EXPECT_EQ(relativePositions[0], 1000u);
  EXPECT_EQ(relativePositions[2], 140u);  // "dir/" keeps the position it stores

  TZADirManager& adjusted = Open("sfx_adjusted.exe");
  EXPECT_EQ(adjusted.StubOffset, 1000);
  // These stored positions already count the stub, so nothing is added, and entry 5 reads the same
  // as it did in the relative archive.
  EXPECT_EQ(adjusted.Items.ItemPtr(0).LocalHeaderPosition(), 1000u);
  EXPECT_EQ(adjusted.Items.ItemPtr(5).LocalHeaderPosition(), relativePositions[5]);

  EXPECT_EQ(Open("stored.zip").StubOffset, 0);
}

TEST_F(Directory, WithoutEntriesTheStubEndsAtTheEndRecord) {
  // With no local header to mark where the stub ends, the stub is measured up to the end record:
  // 1000 here, and 0 for a plain empty archive.
  EXPECT_EQ(Open("stub_empty.zip").StubOffset, 1000);
  EXPECT_EQ(Open("empty.zip").StubOffset, 0);
}

TEST_F(Directory, RecoveryScanBuildsEntriesFromLocalHeaders) {
  const TZADirArray& items = Open("headers_only.bin").Items;
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.ItemPtr(0).FileName, "kept.txt");
  // The scan gives each rebuilt entry the DOS archive attribute.
  EXPECT_EQ(items.ItemPtr(0).CentralDir.ExternalAttributes, kDosAttrArchive);
  EXPECT_EQ(items.ItemPtr(0).LocalHeaderPosition(), 0u);
  // A name of 2 + 254 = 256 characters is rebuilt whole.
  EXPECT_EQ(items.ItemPtr(1).FileName, "d/" + std::string(254, 'n'));
}

TEST_F(Directory, RecoveryScanTakesSizesAndCrcFromDataDescriptors) {
  const TZADirArray& items = Open("descriptors_no_end.zip").Items;
  ASSERT_EQ(items.Count(), 2);
  // The texts are 50 × 12 = 600 bytes and 70 × 13 = 910 bytes, which are the sizes the descriptors
  // must supply.
  const std::string texts[] = {[] {
                                 std::string s;
                                 for (int i = 0; i < 50; ++i) s += "first entry ";
                                 return s;
                               }(),
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 70; ++i) s += "second entry ";
                                 return s;
                               }()};
  for (std::int32_t i = 0; i < 2; ++i) {
    const TCentralDirHeader& c = items.ItemPtr(i).CentralDir;
    const std::string& text = texts[i];
    EXPECT_EQ(c.UncompressedSize, text.size());
    // The CRC is worked out again with zlib over the same text, starting from 0.
    EXPECT_EQ(c.Crc32, crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    EXPECT_GT(c.CompressedSize, 0u);
    // The repetitive text deflates to fewer bytes than it has, so a size taken from the wrong
    // place would fail this bound.
    EXPECT_LT(c.CompressedSize, c.UncompressedSize);
  }
}

TEST_F(Directory, NamesFlaggedUtf8AreKeptAndOthersConvertedFromOem) {
  Open("utf8_name.zip");
  EXPECT_EQ(Names(), std::vector<std::string>{"ação.txt"});
  // With the default options, a name without the UTF-8 flag is converted from the OEM code page.
  Open("cp850_name.zip");
  EXPECT_EQ(Names(), std::vector<std::string>{"ação.txt"});
  archiver_.Options.OEMFileNames = false;
  // With the conversion off, the name's raw bytes come through unchanged.
  Open("cp850_name.zip");
  EXPECT_EQ(Names(), std::vector<std::string>{"a\x87\xC6o.txt"});
  // A name flagged UTF-8 reads the same whatever OEMFileNames says.
  Open("utf8_name.zip");
  EXPECT_EQ(Names(), std::vector<std::string>{"ação.txt"});
}

TEST_F(Directory, SplitArchiveOpensFromItsLastPart) {
  // Open is given only the last part, and that is enough to read the whole split archive.
  TZADirManager& dir = Open("split/split.zip");
  EXPECT_EQ(archiver_.SpanningMode(), smSplitting);
  EXPECT_FALSE(archiver_.SpanningOptions.AdvancedNaming);  // the parts are named .z01, .z02, ...
  EXPECT_EQ(dir.LastVolumeNumber, 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"noise.bin", "a.txt"}));
  // Disks are numbered from 0, so LastVolumeNumber 3 means four parts, and the entries lie on the
  // first and the last.
  EXPECT_EQ(dir.Items.ItemPtr(0).DiskNumber(), 0u);
  EXPECT_EQ(dir.Items.ItemPtr(1).DiskNumber(), 3u);
}

TEST_F(Directory, AProgramWithoutEndRecordOpensTheLastPartBesideIt) {
  Open("sfx_split/setup.exe");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The part found has the program's stem with the extension .ZIP in capitals.
  EXPECT_EQ(archiver_.OpenVolumeName(), Fixture("sfx_split/setup.ZIP"));
}

// Writing a directory back over the one read gives the same bytes; values
// of saturated fields go into a Zip64 block built anew.
TEST_F(Directory, WritingTheDirectoryReproducesItAndRebuildsZip64Blocks) {
  // The fixtures are copied into a temporary directory, so rewriting them never changes the
  // originals.
  testing_support::TempDir dir;
  for (const char* fixture : {"stored.zip", "entries1500.zip"}) {
    SCOPED_TRACE(fixture);
    const std::string original = testing_support::ReadAll(Fixture(fixture));
    archiver_.FileName = dir.Write(fixture, original);
    archiver_.Open();
    archiver_.DirManager()->WriteDirectory(false);
    archiver_.Close();
    // WriteDirectory(false) and then Close must leave a file identical to the copy.
    EXPECT_EQ(testing_support::ReadAll(archiver_.FileName), original);
  }
  archiver_.FileName = dir.Write("z64.zip", testing_support::ReadAll(Fixture("short_zip64_block.zip")));
  archiver_.Open();
  archiver_.DirManager()->WriteDirectory(false);
  archiver_.Close();
  archiver_.Open();
  const TDirItem& item = archiver_.DirManager()->Items.ItemPtr(0);
  const std::vector<TExtraBlockView> blocks = ExtraBlocks(item.ExtraField);
  ASSERT_EQ(blocks.size(), 1u);
  // The rebuilt block holds 16 bytes, that is two 8-byte sizes, where the block read before was
  // shorter.
  EXPECT_EQ(blocks[0].DataSize, 16u);
  EXPECT_EQ(item.UncompressedSize64(), 3u);
  EXPECT_EQ(item.CompressedSize64(), 0u);
  EXPECT_EQ(archiver_.DirManager()->Items.ItemPtr(1).FileName, "next.txt");
}

// Damaged archives: the error of the table (or the stream's read error), and
// the component stays usable.
struct DamageCase {
  const char* fixture;
  // A code of 0 means the stream threw plat::EReadError rather than EZAException.
  int code;  // 0: the stream's read error
  const char* message;
};

TEST_F(Directory, DamagedArchivesFailWithTheirErrorAndLeaveTheComponentUsable) {
  // The expected messages still carry no component name, even though Name is set.
  archiver_.Name = "ZipArchiver";
  const DamageCase cases[] = {
      {"no_structure.bin", 35, "Invalid archive file. - Native error: 00035"},
      {"locator_without_zip64.zip", 40, "Cannot find Zip64 directory end record - Native error: 00040"},
      {"lying_count.zip", 0, "Stream read error"},
      {"name_past_end.zip", 0, "Stream read error"},
      {"dir_size_too_big.zip", 0, "Stream read error"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    archiver_.FileName = Fixture(c.fixture);
    try {
      archiver_.Open();
      // ADD_FAILURE records the error and lets the loop go on, and the recovery checks below still
      // run.
      ADD_FAILURE() << "opened";
    } catch (const EZAException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    } catch (const plat::EReadError& e) {
      EXPECT_EQ(c.code, 0);
      EXPECT_EQ(e.Message(), c.message);
    }
    // After each failed open, the archiver must be closed, Close must not throw, no directory
    // manager may remain, and stored.zip must open again with its 5 entries.
    EXPECT_FALSE(archiver_.IsOpen());
    EXPECT_NO_THROW(archiver_.Close());
    EXPECT_EQ(archiver_.DirManager(), nullptr);
    Open("stored.zip");
    EXPECT_EQ(archiver_.DirManager()->Items.Count(), 5);
    archiver_.Close();
  }
}

// An old splitter's fault that other readers compensate: a directory size
// beyond the end record, with a central header at the directory's offset.
TEST_F(Directory, AnOversizedDirectorySizeIsReadByTheEntryCount) {
  for (const char* fixture : {"dir_size_oversized.zip", "zip64_dir_size_huge.zip"}) {
    SCOPED_TRACE(fixture);
    // Both a classic end record and a Zip64 one with an oversized directory size are read by the
    // entry count instead.
    EXPECT_TRUE(Open(fixture).ReadByEntryCount);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
  EXPECT_FALSE(Open("stored.zip").ReadByEntryCount);
}

// Entries whose bytes overlap another's or the directory are refused, by
// the directory's extents when it is read and by the local header's real
// lengths when decoded; the first of those sharing bytes still decodes.
TEST_F(Directory, EntriesWhoseBytesOverlapAreRefused) {
  archiver_.Name = "ZipArchiver";
  // One code per entry index: 57 means refused as overlapping, and 0 means decoded.
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"overlap_shared.zip", {0, 57, 57}},
      {"overlap_unsorted.zip", {0, 0, 57}},  // b.txt, c.txt, a.txt: the directory's first one at a place wins
      {"overlap_directory.zip", {0, 57}},
      {"overlap_local_extra.zip", {57, 0}},
      {"stored.zip", {0, 0, 0, 0, 0}},
  };
  for (const auto& [fixture, expected] : cases) {
    SCOPED_TRACE(fixture);
    const TZADirArray& items = Open(fixture).Items;
    ASSERT_EQ(items.Count(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < items.Count(); ++i) {
      // Directory entries are skipped, so their slots always expect 0.
      if (items.ItemPtr(i).IsDirectory()) continue;
      // A new stream for each entry, so the size check below sees only that entry's output.
      plat::TMemoryStream out;
      int code = 0;
      try {
        archiver_.DecodeItem(i, out);
      } catch (const EZAException& e) {
        code = e.NativeError();
        EXPECT_EQ(e.Message(),
                  "ZipArchiver: Invalid zip file with overlapped components (possible zip bomb) - Native error: 00057");
        // A refused entry writes no bytes.
        EXPECT_EQ(out.Size(), 0);
      }
      EXPECT_EQ(code, expected[static_cast<std::size_t>(i)]) << items.ItemPtr(i).FileName;
    }
  }
}

// The memory an entry takes doesn't grow with the blocks of its extra
// field: the field is kept as its bytes.
TEST_F(Directory, AnExtraFieldOfManyEmptyBlocksIsKeptAsItsBytes) {
  const TZADirArray& items = Open("extra_flood.zip").Items;
  ASSERT_EQ(items.Count(), 3);
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    // 65532 bytes are 16383 empty blocks of 4 header bytes each, and capacity equal to size shows
    // nothing extra was reserved.
    EXPECT_EQ(items.ItemPtr(i).ExtraField.size(), 65532u);
    EXPECT_EQ(items.ItemPtr(i).ExtraField.capacity(), 65532u);
    EXPECT_EQ(ExtraBlocks(items.ItemPtr(i).ExtraField).size(), 16383u);
  }
  EXPECT_EQ(items.ItemPtr(2).FileName, "c.txt");
}

TEST_F(Directory, AnArchiveWithoutEndRecordIsRefusedWhenDamagedArchivesAreNot) {
  // With this off, the archive that otherwise opens by a recovery scan fails with code 48 instead.
  archiver_.AcceptDamagedArchives = false;
  archiver_.FileName = Fixture("comment_trailing.zip");
  try {
    archiver_.Open();
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError(), 48);
  }
  // The failed open must leave the flag as the test set it.
  EXPECT_FALSE(archiver_.AcceptDamagedArchives);  // as it was before the open
}

}  // namespace
}  // namespace zip
