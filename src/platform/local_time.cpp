#include "local_time.h"

namespace plat {

std::time_t LocalTimeToFileTime(std::tm local) {
  local.tm_isdst = -1;
  return ::mktime(&local);
}

std::tm FileTimeToLocalTime(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  ::localtime_s(&local, &when);
#else
  ::localtime_r(&when, &local);
#endif
  return local;
}

}  // namespace plat
