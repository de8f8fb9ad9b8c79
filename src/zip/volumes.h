// The identity of one volume of an archive, and the size limits of volumes
// being written.
#pragma once

#include <cstdint>

namespace zip {

enum TZAVolumeKind : std::uint8_t { vkFirst, vkLast, vkNumbered, vkUnknown };

class TZAVolumeNumberInfo {
 public:
  TZAVolumeKind Kind = vkUnknown;
  std::int32_t Number = -1;      // 0-based; -1 when unknown
  std::int32_t LastNumber = -1;  // -1 when unknown

  bool IsFirst() const { return Number == 0; }
  bool IsLast() const { return LastNumber == -1 ? Kind == vkLast : Number == LastNumber; }
  void SetFirst();
  void SetLast();
  void SetNumber(std::int32_t number);
  void Reset();
  bool SameVolume(const TZAVolumeNumberInfo& other) const;
};

// Limits of the fixed volume sizes, in bytes.
constexpr std::int64_t kVolumeSize1_44MB = 1457664;
constexpr std::int64_t kVolumeSize100MB = 104857600;
constexpr std::int64_t kVolumeSize200MB = 209715200;
constexpr std::int64_t kVolumeSize250MB = 262144000;
constexpr std::int64_t kVolumeSize600MB = 629145600;
constexpr std::int64_t kVolumeSize650MB = 681574400;
constexpr std::int64_t kVolumeSize700MB = 734003200;

// Smallest custom volume size, and the free space below which a medium is
// never accepted for a new volume.
constexpr std::int64_t kMinVolumeSize = 65536;

}  // namespace zip
