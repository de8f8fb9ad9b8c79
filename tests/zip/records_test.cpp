// The on-disk records, the directory list and the engine's error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zip/dir_items.h"
#include "zip/za_exception.h"
#include "zip/zip_records.h"

namespace zip {
namespace {

// Copies each char of s into one byte, embedded NULs included.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

TEST(Records, EndRecordOfAnEmptyArchiveIsTheSignatureAndZeros) {
  TEndOfCentralDir end;
  end.Signature = kEndOfCentralDirSignature;
  std::uint8_t bytes[TEndOfCentralDir::kSize];
  BuildRecord(end, bytes);
  // With only the signature set, the built record is that signature followed by 18 zero bytes.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + sizeof bytes), Bytes("PK\x05\x06" + std::string(18, '\0')));
}

TEST(Records, FieldsAreLittleEndianInStoredOrder) {
  // A central header as Info-ZIP writes it for "a.txt" (6 bytes, stored).
  const std::vector<std::uint8_t> stored = Bytes(std::string(
      "PK\x01\x02\x1e\x03\x0a\x00\x00\x00\x00\x00\x64\x7b\x8c\x5a\x20\x30\x3a\x36\x06\x00\x00\x00\x06\x00\x00\x00"
      "\x05\x00\x18\x00\x0d\x00\x00\x00\x01\x00\x00\x00\xa4\x81\x45\x00\x00\x00",
      46));
  const auto c = ParseRecord<TCentralDirHeader>(stored.data());
  EXPECT_EQ(c.Signature, kCentralFileHeaderSignature);
  EXPECT_EQ(c.VersionMadeBy, 0x031E);
  EXPECT_EQ(c.VersionNeeded, 10);
  EXPECT_EQ(c.LastModTime, 0x7B64);
  EXPECT_EQ(c.Crc32, 0x363A3020u);
  EXPECT_EQ(c.CompressedSize, 6u);
  EXPECT_EQ(c.FileNameLength, 5);
  EXPECT_EQ(c.ExtraFieldLength, 24);
  EXPECT_EQ(c.FileCommentLength, 13);
  EXPECT_EQ(c.InternalAttributes, 1);
  EXPECT_EQ(c.ExternalAttributes, 0x81A40000u);
  EXPECT_EQ(c.LocalHeaderOffset, 0x45u);
  // Rebuilding the parsed header must give back the original 46 bytes.
  std::uint8_t rebuilt[TCentralDirHeader::kSize];
  BuildRecord(c, rebuilt);
  EXPECT_EQ(std::vector<std::uint8_t>(rebuilt, rebuilt + sizeof rebuilt), stored);

  std::uint8_t locator[TZip64Locator::kSize];
  TZip64Locator l;
  l.EndRecordOffset = 0x0102030405060708ull;
  BuildRecord(l, locator);
  // The 64-bit offset starts at byte 8, low byte first, so byte 8 holds 0x08 and byte 15 holds
  // 0x01.
  EXPECT_EQ(locator[8], 0x08);
  EXPECT_EQ(locator[15], 0x01);
}

TEST(Records, DosDateAndTime) {
  const TDosDateTime when = DecodeDosDateTime(EncodeDosDate({2021, 3, 4, 0, 0, 0}), EncodeDosTime({0, 0, 0, 12, 34, 57}));
  EXPECT_EQ(when.Year, 2021);
  EXPECT_EQ(when.Month, 3);
  EXPECT_EQ(when.Day, 4);
  EXPECT_EQ(when.Hour, 12);
  EXPECT_EQ(when.Minute, 34);
  EXPECT_EQ(when.Second, 56);  // two-second steps
  // Seconds are stored halved: 12 * 2048 + 34 * 32 + 56 / 2 = 25692. That is also why 57 decodes
  // as 56.
  EXPECT_EQ(EncodeDosTime({0, 0, 0, 12, 34, 56}), 12 * 2048 + 34 * 32 + 28);
}

// Traced steps: 1 gives capacity 1000 and 1001 gives 3000. Shrinking to 10 keeps 3000, and 0
// releases everything. 50000 is exact, 50001 gives 58000 and 58001 gives 68000.
TEST(DirArray, GrowsByDoublingStepsAndReleasesOnZero) {
  TZADirArray items;
  items.SetCount(1);
  EXPECT_EQ(items.Capacity(), 1000);
  items.SetCount(1001);
  EXPECT_EQ(items.Capacity(), 3000);
  items.ItemPtr(1000).FileName = "last";
  items.SetCount(10);
  EXPECT_EQ(items.Capacity(), 3000);
  items.SetCount(0);
  EXPECT_EQ(items.Capacity(), 0);
  items.SetCount(50000);
  EXPECT_EQ(items.Capacity(), 50000);
  items.SetCount(50001);
  EXPECT_EQ(items.Capacity(), 58000);
  items.SetCount(58001);
  EXPECT_EQ(items.Capacity(), 68000);  // the step stops growing at 10000
}

// The Zip64 values live in the extra field's bytes; a position set where
// there is no block makes one, and one that is there is changed in place.
TEST(DirItem, Zip64ValuesAreTheExtraFieldsBytes) {
  TDirItem item;
  item.CentralDir.CompressedSize = kSaturated32;
  item.CentralDir.LocalHeaderOffset = kSaturated32;
  item.ExtraField = {0xFE, 0xCA, 1, 0, 7};
  EXPECT_FALSE(item.HasZip64Block());
  item.SetLocalHeaderPosition64(5000000000u);
  EXPECT_TRUE(item.HasZip64Block());
  // The new block adds 20 bytes (4 + 16) in front of the existing 5, which stay at the end, as
  // ExtraField[24] shows.
  EXPECT_EQ(item.ExtraField.size(), 4u + 16u + 5u);
  EXPECT_EQ(item.LocalHeaderPosition(), 5000000000u);
  // Since CompressedSize is saturated in the central header, it is read from the new block, where
  // it is still 0.
  EXPECT_EQ(item.CompressedSize(), 0u);
  item.SetLocalHeaderPosition64(6000000000u);
  EXPECT_EQ(item.ExtraField.size(), 25u);
  EXPECT_EQ(item.LocalHeaderPosition(), 6000000000u);
  EXPECT_EQ(item.ExtraField[24], 7);
}

TEST(DirArray, DeleteMovesTheRestDownAndAssignCopiesBlocks) {
  TZADirArray items;
  items.SetCount(3);
  for (int i = 0; i < 3; ++i) items.ItemPtr(i).FileName = std::string(1, static_cast<char>('a' + i));
  items.ItemPtr(2).ExtraField = {0xFE, 0xCA, 3, 0, 1, 2, 3};
  items.Delete(0);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.ItemPtr(0).FileName, "b");
  EXPECT_EQ(items.ItemPtr(1).ExtraField.size(), 7u);
  TZADirArray copy;
  // Assign copies the extra-field bytes, so a later change to items leaves copy's value at 1.
  copy.Assign(items);
  items.ItemPtr(1).ExtraField[4] = 9;
  EXPECT_EQ(copy.ItemPtr(1).ExtraField[4], 1);
  items.ItemPtr(0).Selected = true;
  items.ClearSelection();
  EXPECT_FALSE(items.ItemPtr(0).Selected);
}

// Each bad index gets its own native code from 1 to 4. All share ErrorCode 1 and a message whose
// native code is padded to five digits.
TEST(DirArray, IndexErrorsHaveTheirOwnCodes) {
  TZADirArray items;
  items.SetCount(2);
  const std::pair<int, std::function<void()>> cases[] = {
      {1, [&] { items.SetItem(2, TDirItem()); }},
      {2, [&] { items.GetItem(-1); }},
      {3, [&] { items.ItemPtr(2); }},
      {4, [&] { items.Delete(5); }},
  };
  for (const auto& [code, action] : cases) {
    try {
      action();
      ADD_FAILURE() << code;
    } catch (const EZAException& e) {
      EXPECT_EQ(e.NativeError(), code);
      EXPECT_EQ(e.ErrorCode(), 1);
      EXPECT_EQ(e.Message(), "Index out of bounds - Native error: 0000" + std::to_string(code));
    }
  }
}

// A non-empty name is prefixed with ": ", and the args fill the message in order. Codes outside
// the table give "Unknown error" with ErrorCode 0, and a five-digit code such as 12345 is shown
// unpadded.
TEST(ZAException, MessagesAreComposedFromTheTable) {
  struct MessageCase {
    int code;
    const char* name;
    std::vector<std::string> args;
    int errorCode;
    const char* message;
  };
  const MessageCase cases[] = {
      {9, "ZipArchiver", {}, 5,
       "ZipArchiver: File name is blank. Specify appropriate file name - Native error: 00009"},
      {19, "", {"/tmp/x"}, 9, "Cannot create file \"/tmp/x\" - Native error: 00019"},
      {34, "Z", {"10", "20"}, 17, "Z: Invalid compressed size, rfs.size = 10, count = 20 - Native error: 00034"},
      {55, "", {}, 32, "Deflate64 compression method is not supported - Native error: 00055"},
      {56, "", {}, 33, "MakeSFX error - Native error: 00056"},
      {58, "", {}, 0, "Unknown error - Native error: 00058"},
      {12345, "", {}, 0, "Unknown error - Native error: 12345"},
  };
  for (const MessageCase& c : cases) {
    const EZAException e(c.code, c.name, c.args);
    EXPECT_EQ(e.NativeError(), c.code);
    EXPECT_EQ(e.ErrorCode(), c.errorCode);
    EXPECT_EQ(e.Message(), c.message);
  }
}

}  // namespace
}  // namespace zip
