/*
 * Converts between time_t and local calendar time; tm_isdst -1 lets mktime find daylight saving
 * itself.
 */
#include "platform/local_time.h"

namespace plat {

std::time_t LocalTimeToFileTime(std::tm local) {
  local.tm_isdst = -1;
  return ::mktime(&local);
}

std::tm FileTimeToLocalTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local;
}

}  // namespace plat
