// The two inflaters decode alike: ISA-L's (where it is built in) against
// zlib's, over made-up streams sound and damaged, over every archive the
// tests use, and over other zip readers' test archives when they lie beside
// the project (../shared/zip-peers). Identical bytes and identical outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "memory_decode_host.h"
#include "platform/exception.h"
#include "raw_deflate.h"
#include "support/recording_dialogs.h"
#include "zip/archiver.h"
#include "zip/block_format.h"
#include "zip/dir_manager.h"
#include "zip/item_decoder.h"
#include "zip/za_options.h"

namespace zip {
namespace {

namespace fs = std::filesystem;
using test::MemoryDecodeHost;
using test::RawDeflate;
using test::ZlibCrc;

constexpr InflateEngine kEngines[] = {InflateEngine::kZlib, InflateEngine::kIsal};

class InflateEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InflateEngineBuiltIn(InflateEngine::kIsal)) GTEST_SKIP() << "this build inflates with zlib alone";
  }
};

// What one engine made of an entry: the outcome and every byte written.
struct Decoded {
  DecodeOutcome outcome;
  std::vector<std::uint8_t> bytes;
  bool operator==(const Decoded&) const = default;
};

Decoded DecodeWith(InflateEngine engine, ItemCoding item, const std::vector<std::uint8_t>& stored,
                   std::uint64_t memory) {
  item.engine = engine;
  MemoryDecodeHost host(stored);
  host.memory = memory;  // small: small chunks, small output buffers
  std::string password;
  const DecodeOutcome outcome = DecodeItemData(item, password, host);
  return {outcome, host.decoded};
}

std::vector<std::uint8_t> TextLike(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = seed;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>("etaoin shrdlu\n"[(x >> 16) % 14]);
  }
  return data;
}

ItemCoding Deflated(const std::vector<std::uint8_t>& stored, const std::vector<std::uint8_t>& original) {
  ItemCoding item;
  item.method = 8;
  item.versionNeeded = 20;
  item.compressedSize = item.compressedSize32 = static_cast<std::uint32_t>(stored.size());
  item.uncompressedSize = item.uncompressedSize32 = static_cast<std::uint32_t>(original.size());
  item.crc = ZlibCrc(original);
  return item;
}

bool IsPrefix(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The same outcome, and the same bytes when decoding succeeds. Damaged data
// is noticed by each engine at its own point, up to one output buffer apart:
// what each wrote until then is the same decoding, one a prefix of the other.
void ExpectSameDecoding(const ItemCoding& item, const std::vector<std::uint8_t>& stored, const std::string& what) {
  // Plenty of memory (1 MiB chunks), and so little that chunks and output
  // buffers shrink to a few hundred bytes.
  for (std::uint64_t memory : {std::uint64_t{8} << 30, std::uint64_t{40} << 10}) {
    const Decoded zlib = DecodeWith(InflateEngine::kZlib, item, stored, memory);
    const Decoded isal = DecodeWith(InflateEngine::kIsal, item, stored, memory);
    EXPECT_EQ(zlib.outcome, isal.outcome) << what << ", memory " << memory;
    const bool same = zlib.outcome == DecodeOutcome::kDecoded
                          ? zlib.bytes == isal.bytes
                          : IsPrefix(zlib.bytes, isal.bytes) || IsPrefix(isal.bytes, zlib.bytes);
    EXPECT_TRUE(same) << what << ", memory " << memory << ": zlib wrote " << zlib.bytes.size() << " bytes, ISA-L "
                      << isal.bytes.size();
  }
}

TEST_F(InflateEngines, SoundStreamsOfEveryLevelAndSize) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{70000},
                           std::size_t{3} << 20}) {
    const auto original = TextLike(size, static_cast<std::uint32_t>(size));
    for (int level : {0, 1, 6, 9}) {
      const auto stored = RawDeflate(original, level);
      ExpectSameDecoding(Deflated(stored, original), stored,
                         "size " + std::to_string(size) + ", level " + std::to_string(level));
    }
  }
}

// Damage of every kind a download or an attacker brings: cut short, bytes
// flipped all over, data past the end, sizes that lie.
TEST_F(InflateEngines, DamagedStreams) {
  const auto original = TextLike(200000, 7);
  const auto sound = RawDeflate(original, 6);
  for (std::size_t at = 0; at < sound.size(); at += 997) {
    for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
      auto stored = sound;
      stored[at] ^= mask;
      ExpectSameDecoding(Deflated(stored, original), stored, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
  }
  for (std::size_t length : {std::size_t{1}, std::size_t{100}, sound.size() / 2, sound.size() - 1}) {
    const std::vector<std::uint8_t> cut(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(length));
    ExpectSameDecoding(Deflated(cut, original), cut, "cut at " + std::to_string(length));
  }
  auto trailing = sound;
  trailing.insert(trailing.end(), 5000, 0xA5);
  ExpectSameDecoding(Deflated(trailing, original), trailing, "data past the end");
  ItemCoding tooSmall = Deflated(sound, original);
  tooSmall.uncompressedSize = tooSmall.uncompressedSize32 = 1000;
  ExpectSameDecoding(tooSmall, sound, "uncompressed size too small");
  ItemCoding tooLarge = Deflated(sound, original);
  tooLarge.uncompressedSize = tooLarge.uncompressedSize32 = 300000;
  ExpectSameDecoding(tooLarge, sound, "uncompressed size too large");
  for (const std::vector<std::uint8_t>& garbage :
       {std::vector<std::uint8_t>(4096, 0xFF), std::vector<std::uint8_t>(4096, 0x00), TextLike(4096, 99)})
    ExpectSameDecoding(Deflated(garbage, original), garbage, "not deflate data");
}

// The block format's zlib streams: header, dictionary flag, window and
// Adler-32 checks.
TEST_F(InflateEngines, ZlibStreamsOfTheBlockFormat) {
  const auto original = TextLike(5000, 3);
  std::vector<std::uint8_t> stream(compressBound(static_cast<uLong>(original.size())));
  uLongf length = static_cast<uLongf>(stream.size());
  ASSERT_EQ(compress(stream.data(), &length, original.data(), static_cast<uLong>(original.size())), Z_OK);
  stream.resize(length);
  const std::vector<std::pair<std::string, std::function<void(std::vector<std::uint8_t>&)>>> damage = {
      {"sound", [](std::vector<std::uint8_t>&) {}},
      {"header check", [](std::vector<std::uint8_t>& s) { s[1] ^= 0x01; }},
      {"not deflate", [](std::vector<std::uint8_t>& s) { s[0] = 0x79, s[1] = 0x00 + (31 - (0x7900 % 31)) % 31; }},
      {"window too large", [](std::vector<std::uint8_t>& s) { s[0] = 0x88, s[1] = 0x00 + (31 - (0x8800 % 31)) % 31; }},
      {"preset dictionary", [](std::vector<std::uint8_t>& s) { s[1] = 0x20 + (31 - (0x7820 % 31)) % 31; }},
      {"Adler-32", [](std::vector<std::uint8_t>& s) { s.back() ^= 0x01; }},
      {"no trailer", [](std::vector<std::uint8_t>& s) { s.erase(s.end() - 4, s.end()); }},
  };
  for (const auto& [name, change] : damage) {
    auto block = stream;
    change(block);
    // A block format entry of one compressed block.
    std::vector<std::uint8_t> stored(BlockFormatHeader::kSize, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) stored[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, static_cast<std::uint32_t>(original.size()));
    put32(8, static_cast<std::uint32_t>(original.size()));
    put32(16, 1);
    stored[21] = 1;
    stored[22] = stored[23] = 0xFF;
    stored.resize(stored.size() + 4);
    put32(BlockFormatHeader::kSize, static_cast<std::uint32_t>(block.size()));
    stored.insert(stored.end(), block.begin(), block.end());
    ItemCoding item = Deflated(stored, original);
    item.method = 99;
    ExpectSameDecoding(item, stored, name);
  }
}

// Every archive below `root`, by its extension.
std::vector<fs::path> ArchivesBelow(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const std::string extension = it->path().extension().string();
    if (it->is_regular_file(ignored) && (extension == ".zip" || extension == ".exe" || extension == ".bin"))
      found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// What one engine made of a whole archive: per item, how decoding ended
// (the error's text) and the bytes; or why the archive did not open.
std::string DecodeArchive(const fs::path& path, InflateEngine engine, const std::vector<std::string>& passwords) {
  std::ostringstream record;
  TZipArchiver archiver(nullptr);
  archiver.FileName = path.string();
  archiver.InflateWith = engine;
  std::size_t tried = 0;
  archiver.OnPassword = [&](plat::TComponent*, const std::string&, std::string& password, bool& skip) {
    skip = tried >= passwords.size();
    if (!skip) password = passwords[tried++];
  };
  try {
    archiver.Open(plat::fmOpenRead | plat::fmShareDenyNone);
    for (std::int32_t i = 0; i < archiver.DirManager()->Items.Count(); ++i) {
      tried = 0;
      plat::TMemoryStream output;
      std::string ending = "decoded";
      try {
        archiver.DecodeItem(i, output);
      } catch (const plat::Exception& error) {
        ending = error.Message();
      }
      const auto& bytes = output.Data();
      record << i << ": " << ending << ", " << bytes.size() << " bytes, CRC " << ZlibCrc(bytes) << "\n";
    }
  } catch (const plat::Exception& error) {
    record << "archive: " << error.Message() << "\n";
  }
  return record.str();
}

// The passwords that other readers' archives list (their manifest is JSON;
// only its "password" values are wanted here).
std::vector<std::string> ListedPasswords(const fs::path& manifest) {
  std::ifstream in(manifest);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string field = "\"password\": \"";
  std::vector<std::string> passwords;
  for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
    const std::size_t start = at + field.size();
    const std::string password = text.substr(start, text.find('"', start) - start);
    if (std::find(passwords.begin(), passwords.end(), password) == passwords.end()) passwords.push_back(password);
  }
  return passwords;
}

void ExpectSameArchives(const std::vector<fs::path>& archives, const std::vector<std::string>& passwords) {
  // Every prompt gets the safe answer: volumes not found, overwrites refused.
  const testing_support::DialogRecorder dialogs;
  for (const fs::path& archive : archives) {
    const std::string zlib = DecodeArchive(archive, InflateEngine::kZlib, passwords);
    const std::string isal = DecodeArchive(archive, InflateEngine::kIsal, passwords);
    EXPECT_EQ(zlib, isal) << archive;
  }
}

TEST_F(InflateEngines, ArchivesOfTheTests) {
  std::vector<fs::path> archives;
  for (const char* set : {"fixtures", "extract_fixtures"}) {
    const auto found = ArchivesBelow(fs::path(TEST_BINARY_DIR) / "tests" / "zip" / set);
    archives.insert(archives.end(), found.begin(), found.end());
  }
  ASSERT_GT(archives.size(), 20u);
  ExpectSameArchives(archives, {"secret", "fuzz"});
}

TEST_F(InflateEngines, ArchivesOfOtherZipReaders) {
  const fs::path peers = fs::path(TEST_SOURCE_DIR) / ".." / ".." / ".." / "shared" / "zip-peers";
  if (!fs::is_directory(peers)) GTEST_SKIP() << peers << " is not there (nothing beside the project)";
  const auto archives = ArchivesBelow(peers);
  ASSERT_FALSE(archives.empty());
  ExpectSameArchives(archives, ListedPasswords(peers / "manifest.json"));
}

}  // namespace
}  // namespace zip
