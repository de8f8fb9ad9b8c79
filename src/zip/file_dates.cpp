/*
 * Converts between an item's packed MS-DOS date and time, read as local time, and the platform's
 * file times. Both directions go through a broken-down std::tm.
 */
#include "zip/file_dates.h"

#include "platform/local_time.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;
constexpr int kTmYearBase = 1900;

}  // namespace

std::time_t DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time) {
  const TDosDateTime when = DecodeDosDateTime(date, time);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so year 1999, month 3 become 99 and 2.
  local.tm_year = when.Year - kTmYearBase;
  local.tm_mon = when.Month - 1;
  local.tm_mday = when.Day;
  local.tm_hour = when.Hour;
  local.tm_min = when.Minute;
  local.tm_sec = when.Second;
  return plat::LocalTimeToFileTime(local);
}

std::int32_t FileTimeToDosStamp(std::time_t when) {
  const std::tm local = plat::FileTimeToLocalTime(when);
  const int year = local.tm_year + kTmYearBase;
  TDosDateTime dos;  // the format's first moment
  // Years after 2107 clamp to that year's last even second. Years before 1980 keep the default.
  if (year > kLastDosYear) {
    dos = {kLastDosYear, 12, 31, 23, 59, 58};
  } else if (year >= kFirstDosYear) {
    dos = {year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  }
  return DosStamp(EncodeDosDate(dos), EncodeDosTime(dos));
}

}  // namespace zip
