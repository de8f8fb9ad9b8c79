/*
 * Implements the little-endian helpers and MS-DOS date and time packing used when records are
 * parsed and built. Wider reads and writes are made of two halves, low half first; dates pack year
 * offset, month and day, and times pack hour, minute and two-second units.
 */
#include "zip/zip_records.h"

namespace zip {

std::uint16_t ReadLE16(const std::uint8_t* bytes) {
  // The shift works on the int that bytes[1] is promoted to, so the high byte is kept before the
  // cast.
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t ReadLE32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(ReadLE16(bytes)) | (static_cast<std::uint32_t>(ReadLE16(bytes + 2)) << 16);
}

std::uint64_t ReadLE64(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(ReadLE32(bytes)) | (static_cast<std::uint64_t>(ReadLE32(bytes + 4)) << 32);
}

void WriteLE16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteLE32(std::uint8_t* bytes, std::uint32_t value) {
  WriteLE16(bytes, static_cast<std::uint16_t>(value));
  WriteLE16(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

void WriteLE64(std::uint8_t* bytes, std::uint64_t value) {
  WriteLE32(bytes, static_cast<std::uint32_t>(value));
  WriteLE32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
}

TDosDateTime DecodeDosDateTime(std::uint16_t date, std::uint16_t time) {
  TDosDateTime when;
  when.Year = 1980 + (date >> 9);
  when.Month = (date >> 5) & 0x0F;
  when.Day = date & 0x1F;
  when.Hour = time >> 11;
  when.Minute = (time >> 5) & 0x3F;
  // The field stores seconds/2, so only even seconds survive: EncodeDosTime turns 59 into 29, and
  // decoding gives 58.
  when.Second = (time & 0x1F) * 2;
  return when;
}

std::uint16_t EncodeDosDate(const TDosDateTime& when) {
  return static_cast<std::uint16_t>((when.Year - 1980) * 512 + when.Month * 32 + when.Day);
}

std::uint16_t EncodeDosTime(const TDosDateTime& when) {
  return static_cast<std::uint16_t>(when.Hour * 2048 + when.Minute * 32 + when.Second / 2);
}

}  // namespace zip
