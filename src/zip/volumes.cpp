/*
 * Setters keep Kind and Number in step; SameVolume matches first and last volumes by status before
 * number.
 */
#include "zip/volumes.h"

namespace zip {

void TZAVolumeNumberInfo::SetFirst() {
  Number = 0;
  Kind = vkFirst;
}

void TZAVolumeNumberInfo::SetLast() {
  Number = LastNumber;
  Kind = vkLast;
}

void TZAVolumeNumberInfo::SetNumber(std::int32_t number) {
  Number = number;
  Kind = vkNumbered;
}

void TZAVolumeNumberInfo::Reset() {
  Kind = vkUnknown;
  Number = -1;
  LastNumber = -1;
}

bool TZAVolumeNumberInfo::SameVolume(const TZAVolumeNumberInfo& other) const {
  if (IsLast()) return other.IsLast();
  if (IsFirst()) return other.IsFirst();
  // With no number of its own, a volume matches by kind alone.
  if (Number < 0) return Kind == other.Kind;
  return Number == other.Number;
}

}  // namespace zip
