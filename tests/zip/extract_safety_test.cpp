#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "extract_support.h"
#include "zip/za_exception.h"

namespace zip::test {
namespace {

// Names that are complete paths or climb out of the base are refused with
// code 19; nothing is written outside the base.
TEST_F(ExtractTest, NamesLeavingTheBaseAreRefused) {
  fs::create_directories(out_);
  fs::remove("/tmp/zipslip-abs.txt");
  ExtractAll("slip.zip");
  std::vector<std::string> refused;
  for (const Failure& f : failures_) {
    EXPECT_EQ(f.nativeError, 19) << f.fileName;
    refused.push_back(f.fileName);
  }
  const std::vector<std::string> expected = {"..\\evil.txt", "\\tmp\\zipslip-abs.txt", "C:\\evil.txt",
                                             "C:evil.txt", "\\\\server\\share\\evil.txt", "a\\..\\..\\evil.txt",
                                             "dir\\..\\..\\evil.txt", "twice\\\\evil.txt"};
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(ReadText(out_ / "fine.txt"), "written as ok/../fine.txt\n");
  EXPECT_EQ(ReadText(out_ / "here.txt"), "written as ./here.txt\n");
  EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/zipslip-abs.txt"));
  std::vector<std::string> inside;
  for (const auto& entry : fs::recursive_directory_iterator(scratch_))
    inside.push_back(fs::relative(entry.path(), scratch_).string());
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"out", "out/fine.txt", "out/here.txt"}));
}

// Links already on disk are never followed: not on the way to a file, and
// not in the place of one.
TEST_F(ExtractTest, SymbolicLinksOnDiskAreNotFollowed) {
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  WriteText(outside / "target.txt", "outside, untouched");
  fs::create_directories(out_);
  fs::create_directory_symlink(outside, out_ / "link");
  fs::create_symlink(outside / "target.txt", out_ / "target.txt");
  ExtractAll("links.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{20});
  EXPECT_FALSE(fs::exists(outside / "inside.txt"));
  EXPECT_EQ(ReadText(outside / "target.txt"), "outside, untouched");
  EXPECT_FALSE(fs::is_symlink(out_ / "target.txt"));
  EXPECT_EQ(ReadText(out_ / "target.txt"), "replaces the link\n");
}

// A pipe in the place of a file is neither written into nor replaced: the
// writes would wait for a reader that never comes.
TEST_F(ExtractTest, APipeInTheTargetsPlaceIsNotWrittenInto) {
  fs::create_directories(out_);
  ASSERT_EQ(mkfifo((out_ / "target.txt").c_str(), 0644), 0);
  ExtractAll("links.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{19});
  EXPECT_EQ(fs::status(out_ / "target.txt").type(), fs::file_type::fifo);
}

// 200 MB of zeros whose directory claims 1 MB: decoding stops at the
// declared size and the file goes.
TEST_F(ExtractTest, ZipBombWithALyingSizeStopsEarly) {
  ExtractAll("bomb.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{8});
  EXPECT_FALSE(fs::exists(out_ / "zeros.bin"));
}

TEST_F(ExtractTest, AClosedArchiveIsNotExtracted) {
  try {
    archiver_->ExtractByMask("*.*", kDefaultSearchAttr, "");
    FAIL() << "no error";
  } catch (const EZAException& error) {
    EXPECT_EQ(error.NativeError(), 13);
  }
}

}  // namespace
}  // namespace zip::test
