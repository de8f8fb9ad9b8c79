/*
 * Drives DecodeItemData directly over bytes held in memory. Each test builds an ItemCoding
 * describing the stored data (method, sizes, CRC, encryption) and hands it over with a
 * MemoryDecodeHost holding those bytes. It then checks the DecodeOutcome together with what the
 * host recorded: decoded bytes, read sizes, progress offsets and password requests. Sound data
 * comes from Coding, and each damage case then alters one field or the bytes. The cases cover
 * round trips, empty items, failed checks, method 9, a full disk, bounded output against a bomb,
 * chunked reads, cancelling and encrypted items from two tools.
 */
#include "zip/item_decoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "memory_decode_host.h"
#include "raw_deflate.h"
#include "zip/output_estimate.h"
#include "zip/pkware_crypt.h"

namespace zip {
namespace {

using test::MemoryDecodeHost;
using test::RawDeflate;
using test::ZlibCrc;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each byte is two hex digits. An odd last digit is ignored, because the loop needs i + 1 < size.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A linear congruential generator with a fixed seed gives repeatable data drawn from the seven
// letters 'a' to 'g', which deflates well.
std::vector<std::uint8_t> TextLike(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>('a' + (x >> 16) % 7);
  }
  return data;
}

// Both the 64-bit and 32-bit size fields come from the vectors, and the CRC is that of the
// original, so an unchanged item describes sound data.
ItemCoding Coding(std::uint16_t method, const std::vector<std::uint8_t>& stored,
                  const std::vector<std::uint8_t>& original) {
  ItemCoding item;
  item.method = method;
  item.versionNeeded = 20;
  item.compressedSize = item.compressedSize32 = static_cast<std::uint32_t>(stored.size());
  item.uncompressedSize = item.uncompressedSize32 = static_cast<std::uint32_t>(original.size());
  item.crc = ZlibCrc(original);
  return item;
}

// The password is a copy, so an empty one is used unless the test passes one in.
DecodeOutcome Decode(const ItemCoding& item, MemoryDecodeHost& host, std::string password = {}) {
  return DecodeItemData(item, password, host);
}

TEST(ItemDecoder, StoredAndDeflatedDataRoundTrip) {
  const auto original = TextLike(300000);
  for (std::uint16_t method : {std::uint16_t{0}, std::uint16_t{8}}) {
    const auto stored = method == 0 ? original : RawDeflate(original);
    MemoryDecodeHost host(stored);
    EXPECT_EQ(Decode(Coding(method, stored, original), host), DecodeOutcome::kDecoded) << method;
    EXPECT_EQ(host.decoded, original) << method;
  }
}

// An empty item needs no read from the host. With CRC 1, the same empty output fails, since the
// CRC-32 of no bytes is 0.
TEST(ItemDecoder, ZeroLengthItemsPassOnlyWithCrcZero) {
  for (std::uint16_t method : {std::uint16_t{0}, std::uint16_t{8}}) {
    MemoryDecodeHost host({});
    ItemCoding item = Coding(method, {}, {});
    EXPECT_EQ(Decode(item, host), DecodeOutcome::kDecoded);
    EXPECT_TRUE(host.reads.empty());
    item.crc = 1;
    EXPECT_EQ(Decode(item, host), DecodeOutcome::kCheckFailed);
  }
}

// Each case starts from a sound coding and spoils one thing. For example, cutting the compressed
// size by 40 ends the input before the deflate stream does.
TEST(ItemDecoder, ChecksCatchDamage) {
  const auto original = TextLike(5000);
  const auto deflated = RawDeflate(original);
  struct Case {
    const char* what;
    std::uint16_t method;
    std::vector<std::uint8_t> stored;
    std::function<void(ItemCoding&)> change;
  } cases[] = {
      {"wrong CRC, clean data", 8, deflated, [](ItemCoding& i) { i.crc ^= 1; }},
      {"compressed size too small", 8, deflated, [](ItemCoding& i) { i.compressedSize -= 40; }},
      {"archive ends inside the data", 8, {deflated.begin(), deflated.end() - 40}, [](ItemCoding&) {}},
      {"uncompressed size too small", 8, deflated, [](ItemCoding& i) { i.uncompressedSize -= 1; }},
      {"uncompressed size too large", 0, original, [](ItemCoding& i) { i.uncompressedSize += 1; }},
      {"garbage instead of deflate data", 8, std::vector<std::uint8_t>(5000, 0xFF), [](ItemCoding&) {}},
      {"unknown method of an old version", 6, original, [](ItemCoding& i) { i.versionNeeded = 10; }},
  };
  for (const Case& c : cases) {
    MemoryDecodeHost host(c.stored);
    ItemCoding item = Coding(c.method, c.stored, original);
    c.change(item);
    EXPECT_EQ(Decode(item, host), DecodeOutcome::kCheckFailed) << c.what;
  }
}

// The CRC is known only at the end, so the whole output has already reached the host when the
// check fails.
TEST(ItemDecoder, WrongCrcStillWritesEverything) {
  const auto original = TextLike(5000);
  const auto deflated = RawDeflate(original);
  MemoryDecodeHost host(deflated);
  ItemCoding item = Coding(8, deflated, original);
  item.crc ^= 0x80000000u;
  EXPECT_EQ(Decode(item, host), DecodeOutcome::kCheckFailed);
  EXPECT_EQ(host.decoded, original);
}

// The bytes are not deflate64 data at all: the method number alone decides the outcome.
TEST(ItemDecoder, Deflate64IsRefused) {
  MemoryDecodeHost host(Bytes("whatever"));
  EXPECT_EQ(Decode(Coding(9, Bytes("whatever"), Bytes("x")), host), DecodeOutcome::kDeflate64);
}

// The host accepts only 1000 bytes of output, and failing to write the rest fails the item.
TEST(ItemDecoder, FullDiskFailsTheItem) {
  const auto original = TextLike(100000);
  MemoryDecodeHost host(original);
  host.writeLimit = 1000;
  EXPECT_EQ(Decode(Coding(0, original, original), host), DecodeOutcome::kCheckFailed);
}

// Data after the end of the deflate stream, inside the compressed size, is
// not decoded; the checks judge what the stream held.
TEST(ItemDecoder, InputAfterTheDeflateEndIsIgnored) {
  const auto original = TextLike(20000);
  auto stored = RawDeflate(original);
  stored.insert(stored.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03});
  MemoryDecodeHost host(stored);
  EXPECT_EQ(Decode(Coding(8, stored, original), host), DecodeOutcome::kDecoded);
  EXPECT_EQ(host.decoded, original);
}

TEST(ItemDecoder, ReadsInChunksOfAtMostOneMebibyte) {
  // Incompressible data deflates to slightly more than it was: 3 MiB plus a bit.
  std::vector<std::uint8_t> original(3u << 20);
  std::uint32_t x = 99;
  // The top byte of each LCG step gives data that deflate cannot shrink.
  for (auto& b : original) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  const auto stored = RawDeflate(original);
  MemoryDecodeHost host(stored);
  ASSERT_EQ(Decode(Coding(8, stored, original), host), DecodeOutcome::kDecoded);
  // With stored at 3 MiB plus a little, the reads are three of kChunkLimit and one of the
  // remainder. Progress is reported at the offset where each chunk starts.
  ASSERT_EQ(host.reads.size(), 4u);
  EXPECT_EQ(host.reads[0], kChunkLimit);
  EXPECT_EQ(host.reads[2], kChunkLimit);
  EXPECT_EQ(host.reads[3], stored.size() - 3 * kChunkLimit);
  EXPECT_EQ(host.progress, (std::vector<std::uint64_t>{0, kChunkLimit, 2 * kChunkLimit, 3 * kChunkLimit}));
}

// Writes zeros for up to buffer.size() bytes and counts them off left. It returns how many it
// wrote, which is 0 once left reaches zero.
std::size_t ZeroProducer(std::vector<std::uint8_t>& buffer, std::uint64_t& left) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
  std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), 0);
  left -= n;
  return n;
}

// 200 MB of zeros in about 200 KB: the decoded data passes through a
// bounded buffer, and a header that understates the size stops decoding
// as soon as the data outgrows it.
TEST(ItemDecoder, ZipBombStaysBounded) {
  constexpr std::uint64_t kBombSize = 200'000'000;
  std::uint64_t left = kBombSize;
  const auto stored = RawDeflate([&](std::vector<std::uint8_t>& b) { return ZeroProducer(b, left); }, 9);
  ASSERT_LT(stored.size(), 250'000u);

  MemoryDecodeHost honest(stored);
  // The host only counts bytes here instead of keeping 200 MB of them.
  honest.keepDecoded = false;
  ItemCoding item = Coding(8, stored, {});
  item.uncompressedSize = item.uncompressedSize32 = kBombSize;
  item.crc = 0xBE4DE043u;  // CRC-32 of 200,000,000 zero bytes
  EXPECT_EQ(Decode(item, honest), DecodeOutcome::kDecoded);
  EXPECT_EQ(honest.totalWritten, kBombSize);
  EXPECT_LE(honest.largestWrite, kMaxOutputBuffer);

  MemoryDecodeHost lying(stored);
  // This item declares 1,000,000 bytes. Decoding stops at exactly that count, within the first
  // read, and fails the check.
  item = Coding(8, stored, std::vector<std::uint8_t>(1'000'000, 0));
  EXPECT_EQ(Decode(item, lying), DecodeOutcome::kCheckFailed);
  EXPECT_EQ(lying.decoded.size(), 1'000'000u);
  EXPECT_EQ(lying.reads.size(), 1u) << "decoding went on after the declared size was passed";
}

TEST(ItemDecoder, CancelStopsBetweenChunks) {
  const auto original = TextLike(3u << 20);
  MemoryDecodeHost host(original);
  // Progress is reported at 0, then at kChunkLimit. Cancelling at report 1 stops after the first
  // chunk of the stored data has been written.
  host.cancelAtReport = 1;
  EXPECT_EQ(Decode(Coding(0, original, original), host), DecodeOutcome::kCancelled);
  EXPECT_EQ(host.decoded.size(), kChunkLimit);
}

// Made by Info-ZIP zip -P secret -0 (flag bit 3: the check byte is the high
// byte of the time 0x7AF2) and by 7-Zip with ZipCrypto (no bit 3: the high
// byte of the CRC 0xF4247453).
struct EncryptedFixture {
  const char* tool;
  std::string hex;
};
const EncryptedFixture kEncrypted[] = {
    {"zip", "1e370f4a62bba55ce386cc6d3dc907f8342abe15ce29e1d21f"},
    {"7zz", "37b1082800728eeff46eac9f2a239fc9cc5edb38f288a9817f"},
};

// The item is stored (method 0) and encrypted. checkByte is the value the decrypted header's last
// byte must equal for a password to be accepted.
ItemCoding EncryptedCoding(const std::vector<std::uint8_t>& stored, std::uint8_t checkByte) {
  ItemCoding item = Coding(0, stored, Bytes("hello, world\n"));
  item.encrypted = true;
  item.checkByte = checkByte;
  return item;
}

// The password passed in does not fit, so the host is asked for one: "wrong" fails the check byte
// and "secret" fits, making two requests.
TEST(ItemDecoder, PasswordIsAskedUntilItFits) {
  const std::uint8_t checkBytes[] = {0x7A, 0xF4};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto stored = FromHex(kEncrypted[i].hex);
    MemoryDecodeHost host(stored);
    host.passwords = {"wrong", "secret"};
    std::string password = "also wrong";
    const ItemCoding item = EncryptedCoding(stored, checkBytes[i]);
    EXPECT_EQ(DecodeItemData(item, password, host), DecodeOutcome::kDecoded) << kEncrypted[i].tool;
    EXPECT_EQ(host.decoded, Bytes("hello, world\n"));
    EXPECT_EQ(host.passwordRequests, 2);
    EXPECT_EQ(password, "secret") << "the password that worked is kept for the next items";
  }
}

// The host has no passwords to give, so the single request ends in a skip and nothing is written.
TEST(ItemDecoder, SkippedPasswordWritesNothing) {
  const auto stored = FromHex(kEncrypted[0].hex);
  MemoryDecodeHost host(stored);
  EXPECT_EQ(Decode(EncryptedCoding(stored, 0x7A), host), DecodeOutcome::kSkipped);
  EXPECT_TRUE(host.decoded.empty());
  EXPECT_EQ(host.passwordRequests, 1);
}

TEST(ItemDecoder, EncryptedItemShorterThanItsHeaderFails) {
  // 22 hex digits give 11 bytes, fewer than the 12-byte encryption header, so the item fails
  // without any password request.
  const auto stored = FromHex(kEncrypted[0].hex.substr(0, 22));
  MemoryDecodeHost host(stored);
  ItemCoding item = EncryptedCoding(stored, 0x7A);
  item.uncompressedSize = 0;
  item.crc = 0;
  EXPECT_EQ(Decode(item, host, "secret"), DecodeOutcome::kCheckFailed);
  EXPECT_EQ(host.passwordRequests, 0);
}

}  // namespace
}  // namespace zip
