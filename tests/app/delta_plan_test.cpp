// The parts of a delta update that need no server: merging the ranges to
// fetch, and the cache of the installed files' CRC-32 and SHA-256.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/delta_plan.h"
#include "app/install_names.h"
#include "app/installed_digests.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "zip/crc32.h"

namespace app {
namespace {

using testing_support::TempDir;
using testing_support::WorkingDirectory;

TEST(DeltaPlan, RangesNearerThanTheGapAreFetchedAsOne) {
  struct Case {
    const char* name;
    std::vector<ByteRange> ranges;
    std::vector<ByteRange> merged;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"far apart stay apart", {{0, 10}, {10 + kRangeMergeGap, 5}}, {{0, 10}, {10 + kRangeMergeGap, 5}}},
      {"one byte nearer than the gap", {{0, 10}, {9 + kRangeMergeGap, 5}}, {{0, 14 + kRangeMergeGap}}},
      {"adjacent, out of order", {{100, 50}, {0, 100}}, {{0, 150}}},
      {"overlapping and contained", {{0, 100}, {50, 100}, {60, 10}}, {{0, 150}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(MergeRanges(test.ranges, kRangeMergeGap), test.merged);
  }
}

TEST(DeltaPlan, TheProgramIsInstalledUnderItsOwnName) {
  EXPECT_EQ(InstalledName("BREMTALOR.EXE"), kProgramName);
  EXPECT_EQ(InstalledName("bremtalor.exe"), kProgramName);
  EXPECT_EQ(InstalledName("dados/BREMTALOR.EXE"), "dados/BREMTALOR.EXE");
}

TEST(InstalledDigests, TheCacheReadsBackAndDropsWhatDoesNotParse) {
  std::map<std::string, FileDigest> digests;
  digests["dados/a b.txt"] = FileDigest{12, 1700000000, 0x0123abcd, plat::Sha256Of("a")};
  digests["Bremtalor.exe"] = FileDigest{0, 5, 0, plat::Sha256Of("")};
  const std::string text = DigestCacheText(digests);
  EXPECT_EQ(ParseDigestCache(text), digests);
  EXPECT_EQ(ParseDigestCache(text + "12 13 xyz\n" + "1 2 0000000g " + std::string(64, 'a') + " x\n"), digests);
  EXPECT_TRUE(ParseDigestCache("garbage").empty());
}

// Computed once, then taken from the cache while size and date hold; a file
// changed since is read again. A file dated this very moment is not cached:
// it could change again within the second and keep size and date.
TEST(InstalledDigests, AFileIsReadAgainOnlyWhenItsSizeOrDateChanged) {
  TempDir dir;
  WorkingDirectory cwd{dir.Path()};
  dir.Write("dados.txt", "conteudo");
  dir.Write("novo.txt", "agora");
  ASSERT_TRUE(plat::SetLastWriteTime(dir / "dados.txt", std::time(nullptr) - 3600));
  const std::string cache = InInstall(kDigestCache);
  {
    InstalledDigests digests(cache);
    const auto first = digests.Of("dados.txt");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->crc32, zip::Crc32Of("conteudo", 8));
    EXPECT_EQ(first->sha256, plat::Sha256Of("conteudo"));
    EXPECT_TRUE(digests.Of("novo.txt"));
    EXPECT_FALSE(digests.Of("missing.txt"));
    digests.Save();
  }
  // A cache that says otherwise of the same size and date is believed: that
  // is what it is for.
  auto cached = ParseDigestCache(testing_support::ReadAll(cache));
  ASSERT_EQ(cached.size(), 1u);
  ASSERT_TRUE(cached.count("dados.txt"));
  cached["dados.txt"].crc32 = 42;
  dir.Write(".atualizacao/estado/somas", DigestCacheText(cached));
  EXPECT_EQ(InstalledDigests(cache).Of("dados.txt")->crc32, 42u);
  dir.Write("dados.txt", "outro conteudo");
  EXPECT_EQ(InstalledDigests(cache).Of("dados.txt")->crc32, zip::Crc32Of("outro conteudo", 14));
}

}  // namespace
}  // namespace app
