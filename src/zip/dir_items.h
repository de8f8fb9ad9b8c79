// The in-memory directory of an archive: one TDirItem per central entry, held
// in a growable TZADirArray.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zip/za_types.h"
#include "zip/zip_records.h"

namespace zip {

// Longest name and comment kept for an entry, in stored bytes.
constexpr std::size_t kMaxItemTextBytes = 256;

// What one entry holds in memory: 152 bytes besides its name, comment and
// extra field, so that a directory of a million entries opens in about three
// times its own size whatever its extra fields hold. The extra field is kept
// as the bytes it is (one allocation), and the Zip64 values are decoded from
// it when asked for (only entries with a saturated field have any); nothing
// is kept that no operation of this system fills (the texts and the source
// stream of an update logic).
struct TDirItem {
  TCentralDirHeader CentralDir;  // the 46 fixed bytes as read
  std::string FileName;          // after code-page conversion; separators as stored
  std::string Comment;
  std::vector<std::uint8_t> ExtraField;  // the central extra field as stored
  // Where the entry's local header and data must have ended: the next
  // entry's local header or the central directory; 0 when not known (a
  // multi-volume archive).
  std::uint64_t ExtentLimit = 0;
  bool Selected = false;  // the selection mark of the current operation
  std::uint8_t Operation = 0;  // the TZAProcessOperation applied by the current run
  // Its local header and data, as the directory gives them, overlap another
  // entry's or the central directory: the entry is never decoded.
  bool Overlaps = false;

  // The Zip64 extra block (ID 0x0001) of ExtraField, and the values it holds
  // for the saturated central fields, in their stored order; 0 for a value
  // the block doesn't hold.
  bool HasZip64Block() const;
  std::uint64_t UncompressedSize64() const;
  std::uint64_t CompressedSize64() const;
  std::uint64_t LocalHeaderPosition64() const;
  std::uint32_t DiskNumberStart32() const;
  // Puts a position into the Zip64 block, making one in front of the field
  // when there is none that holds it.
  void SetLocalHeaderPosition64(std::uint64_t position);

  // The values consumers use: the 64-bit copy when the central field is
  // saturated, else the central field.
  std::uint64_t UncompressedSize() const;
  std::uint64_t CompressedSize() const;
  std::uint64_t LocalHeaderPosition() const;
  // The volume holding the local header: the Zip64 block's copy when the
  // 16-bit field is saturated (a Zip64 archive keeps small disk numbers in
  // the 16-bit field too).
  std::uint32_t DiskNumber() const;
  bool IsDirectory() const { return (CentralDir.ExternalAttributes & kDosAttrDirectory) != 0; }
};

class TZADirArray {
 public:
  static constexpr std::int32_t kInitialGrowStep = 500;
  static constexpr std::int32_t kMaxGrowStep = 10000;
  static constexpr std::int32_t kShrinkStep = 100;

  std::int32_t Count() const { return count_; }
  std::int32_t GetCount() const { return count_; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t GrowStep() const { return growStep_; }

  // Grows by a step that doubles up to kMaxGrowStep (or straight to n when
  // that is more); 0 releases every record.
  void SetCount(std::int32_t n);
  // Frees every entry's extra field; Count becomes 0, the capacity stays.
  void Clear();
  // Index errors: 3, 2, 1 and 4 (EZAException, no component name).
  TDirItem& ItemPtr(std::int32_t i);
  const TDirItem& ItemPtr(std::int32_t i) const;
  TDirItem GetItem(std::int32_t i) const;
  void SetItem(std::int32_t i, const TDirItem& item);
  void Delete(std::int32_t i);
  void Assign(const TZADirArray& other);
  void ClearSelection();

 private:
  void CheckIndex(std::int32_t i, std::int32_t code) const;

  std::vector<TDirItem> items_;  // Capacity records, the first Count in use
  std::int32_t count_ = 0;
  std::int32_t growStep_ = kInitialGrowStep;
};

}  // namespace zip
