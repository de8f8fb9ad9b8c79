#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>

#include "extract_support.h"
#include "support/on_platform.h"
#include "zip/za_exception.h"

namespace zip::test {
namespace {

using testing_support::PerPlatform;

std::vector<std::string> TreeBelow(const fs::path& root) {
  std::vector<std::string> inside;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    inside.push_back(fs::relative(entry.path(), root).generic_string());
  std::sort(inside.begin(), inside.end());
  return inside;
}

// Names that are complete paths or climb out of the base are refused with
// code 19; nothing is written outside the base. '\' separates components on
// both sides, as it does on Windows.
TEST_F(ExtractTest, NamesLeavingTheBaseAreRefused) {
  fs::create_directories(out_);
  fs::remove("/tmp/zipslip-abs.txt");
  ExtractAll("slip.zip");
  std::vector<std::string> refused;
  for (const Failure& f : failures_) {
    EXPECT_EQ(f.nativeError, 19) << f.fileName;
    refused.push_back(f.fileName);
  }
  const std::vector<std::string> expected = {"..\\evil.txt", "..\\evil.txt", "\\tmp\\zipslip-abs.txt", "C:\\evil.txt",
                                             "C:evil.txt", "\\\\server\\share\\evil.txt", "a\\..\\..\\evil.txt",
                                             "dir\\..\\..\\evil.txt", "twice\\\\evil.txt"};
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(ReadText(out_ / "fine.txt"), "written as ok/../fine.txt\n");
  EXPECT_EQ(ReadText(out_ / "here.txt"), "written as ./here.txt\n");
  EXPECT_FALSE(fs::exists(scratch_ / "evil.txt"));
  EXPECT_FALSE(fs::exists("/tmp/zipslip-abs.txt"));
  EXPECT_EQ(TreeBelow(scratch_), (std::vector<std::string>{"out", "out/fine.txt", "out/here.txt"}));
}

// Without CreateDirs only the last component of a name counts: the same
// names are written into the base under it, and nothing leaves the base.
TEST_F(ExtractTest, WithoutCreateDirsNamesLeavingTheBaseLandInIt) {
  archiver_->Options.CreateDirs = false;
  archiver_->Options.OverwriteMode = omAlways;
  fs::create_directories(out_);
  fs::remove("/tmp/zipslip-abs.txt");
  ExtractAll("slip.zip");
  for (const Failure& f : failures_) ADD_FAILURE() << f.fileName << ": " << f.nativeError;
  EXPECT_FALSE(fs::exists("/tmp/zipslip-abs.txt"));
  EXPECT_EQ(TreeBelow(scratch_),
            (std::vector<std::string>{"out", "out/evil.txt", "out/fine.txt", "out/here.txt", "out/zipslip-abs.txt"}));
}

// Links already on disk are never followed: not on the way to a file, and
// not in the place of one.
TEST_F(ExtractTest, SymbolicLinksOnDiskAreNotFollowed) {
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  WriteText(outside / "target.txt", "outside, untouched");
  fs::create_directories(out_);
  std::error_code error;
  fs::create_directory_symlink(outside, out_ / "link", error);
  fs::create_symlink(outside / "target.txt", out_ / "target.txt", error);
  if (!fs::is_symlink(out_ / "link") || !fs::is_symlink(out_ / "target.txt"))
    GTEST_SKIP() << "no symbolic links can be made here: Windows makes them only in developer mode or with a "
                    "privilege, and Wine 8 reports success without making one (ALinkMadeBeforehandIsNotFollowed "
                    "covers Wine)";
  ExtractAll("links.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{20});
  EXPECT_FALSE(fs::exists(outside / "inside.txt"));
  EXPECT_EQ(ReadText(outside / "target.txt"), "outside, untouched");
  EXPECT_FALSE(fs::is_symlink(out_ / "target.txt"));
  EXPECT_EQ(ReadText(out_ / "target.txt"), "replaces the link\n");
}

// A link to nothing yet in the place of a file: replaced, never followed to
// make the file it names.
TEST_F(ExtractTest, ADanglingLinkInAFilesPlaceIsReplaced) {
  const fs::path outside = scratch_ / "outside";
  fs::create_directories(outside);
  fs::create_directories(out_);
  std::error_code error;
  fs::create_symlink(outside / "absent.txt", out_ / "target.txt", error);
  if (!fs::is_symlink(out_ / "target.txt"))
    GTEST_SKIP() << "no symbolic links can be made here (see SymbolicLinksOnDiskAreNotFollowed)";
  ExtractAll("links.zip");
  EXPECT_FALSE(fs::exists(outside / "absent.txt"));
  EXPECT_FALSE(fs::is_symlink(out_ / "target.txt"));
  EXPECT_EQ(ReadText(out_ / "target.txt"), "replaces the link\n");
}

// A link made by the system's own tools when the fixtures were (which Wine
// shows a Windows program as a reparse point) is refused the same way.
TEST_F(ExtractTest, ALinkMadeBeforehandIsNotFollowed) {
  const fs::path linked = ExtractFixture("linked");
  archiver_->BaseDir = (linked / "base").string();
  ExtractAll("through-link.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{20});
  EXPECT_TRUE(fs::is_empty(linked / "outside"));
}

// A pipe in the place of a file is neither written into nor replaced: the
// writes would wait for a reader that never comes.
TEST_F(ExtractTest, APipeInTheTargetsPlaceIsNotWrittenInto) {
  SKIP_ON_WINDOWS("FIFOs are a POSIX kind of file; devices in a file's place are in NamesWindowsReadsOtherwise");
#ifndef _WIN32
  fs::create_directories(out_);
  ASSERT_EQ(mkfifo((out_ / "target.txt").c_str(), 0644), 0);
  ExtractAll("links.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{19});
  EXPECT_EQ(fs::status(out_ / "target.txt").type(), fs::file_type::fifo);
#endif
}

// Names that Windows would read otherwise than as written (a device, dots
// and blanks it drops, a wildcard) are refused there; POSIX takes them as
// they are. Names differing only in letter case are one file on Windows.
TEST_F(ExtractTest, NamesWindowsReadsOtherwise) {
  struct NameCase {
    const char* name;
    PerPlatform<std::int32_t> code;  // 0: written
  };
  const NameCase cases[] = {
      {"NUL", {0, 19}},
      {"con.txt", {0, 19}},
      {"com1.log", {0, 19}},
      {"aux\\inside.txt", {0, 20}},
      {"trailing.", {0, 19}},
      {"blank ", {0, 19}},
      {"dots...\\x.txt", {0, 20}},
      {"what?.txt", {0, 19}},
      {"back\\slash.txt", {0, 0}},
      {"Same.txt", {0, 0}},
      {"SAME.TXT", {0, 0}},
      {"fine.txt", {0, 0}},
  };
  ExtractAll("windows-names.zip");
  std::vector<std::pair<std::string, std::int32_t>> expected;
  for (const NameCase& c : cases)
    if (c.code.Here() != 0) expected.emplace_back(c.name, c.code.Here());
  std::vector<std::pair<std::string, std::int32_t>> refused;
  for (const Failure& f : failures_) refused.emplace_back(f.fileName, f.nativeError);
  EXPECT_EQ(refused, expected);
  EXPECT_EQ(TreeBelow(out_).size(), (PerPlatform<std::size_t>{15, 4}.Here()));
  EXPECT_EQ(ReadText(out_ / "back/slash.txt"), "back\\slash.txt\n");
  EXPECT_EQ(ReadText(out_ / "Same.txt"), (PerPlatform<std::string>{"Same.txt\n", "SAME.TXT\n"}.Here()));
  EXPECT_EQ(ReadText(out_ / "SAME.TXT"), "SAME.TXT\n");
}

// 200 MB of zeros whose directory claims 1 MB: decoding stops at the
// declared size and the file goes.
TEST_F(ExtractTest, ZipBombWithALyingSizeStopsEarly) {
  ExtractAll("bomb.zip");
  EXPECT_EQ(FailureCodes(), std::vector<std::int32_t>{8});
  EXPECT_FALSE(fs::exists(out_ / "zeros.bin"));
}

#ifdef _WIN32
unsigned CreationMode() { return 0666; }
#else
// What a new file gets: 0666 under the process's umask.
unsigned CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~static_cast<unsigned>(mask);
}
#endif

// A link's entry is a regular file holding the link's text, with the mode
// of a new file (never the link's 0777); stored modes lose the set-id and
// world-write bits unless KeepModes; a directory gets its mode after its
// contents are written, so a read-only one still receives them; the base
// directory keeps its own.
TEST_F(ExtractTest, StoredModesAreAppliedCarefully) {
  struct ModeCase {
    const char* path;
    PerPlatform<unsigned> mode;
    PerPlatform<unsigned> kept;  // with KeepModes
  };
  const ModeCase cases[] = {
      {"link", {CreationMode(), 0666}, {CreationMode(), 0666}},
      {"shared.txt", {0664, 0666}, {0666, 0666}},
      {"setuid.sh", {0755, 0666}, {04755, 0666}},
  };
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "KeepModes" : "by default");
    archiver_->Close();
    RemoveTree(out_);
    archiver_->Options.KeepModes = keep;
    ExtractAll("modes.zip");
    EXPECT_TRUE(failures_.empty());
    EXPECT_FALSE(fs::is_symlink(out_ / "link"));
    EXPECT_EQ(ReadText(out_ / "link"), "target.txt");
    EXPECT_EQ(ReadText(out_ / "ro/deeper/file.txt"), "two levels down\n");
    for (const ModeCase& c : cases) EXPECT_EQ(ModeOf(out_ / c.path), (keep ? c.kept : c.mode).Here()) << c.path;
    if (!testing_support::kOnWindows) {
      EXPECT_EQ(ModeOf(out_ / "ro"), 0555u);
      EXPECT_EQ(ModeOf(out_ / "ro/deeper"), 0500u);
      EXPECT_NE(ModeOf(out_), 0500u);  // "./" names the base, which is the user's
    }
  }
}

// A write the output refuses (a full disk) is the write error with the
// system's reason, not a damaged archive.
TEST_F(ExtractTest, AFailedWriteIsTheWriteErrorWithTheSystemsReason) {
  class FullStream : public plat::TMemoryStream {
   public:
    std::int64_t Write(const void* buffer, std::int64_t count) override {
      const std::int64_t taken = std::min<std::int64_t>(count, std::max<std::int64_t>(0, 1000 - Size()));
      return plat::TMemoryStream::Write(buffer, taken);
    }
    std::string WriteFailure() const override { return "No room here"; }
  };
  Open("large.zip");
  FullStream out;
  try {
    archiver_->DecodeItem(0, out);
    FAIL() << "no error";
  } catch (const EZAException& error) {
    EXPECT_EQ(error.NativeError(), 46);
    EXPECT_EQ(error.Message(), "ZipArchiver: Write to stream error: No room here - Native error: 00046");
  }
  EXPECT_EQ(out.Size(), 1000);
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
