// File times and the local calendar time they stand for.
#pragma once

#include <ctime>

namespace plat {

// The file time of a local calendar time (tm_year from 1900, tm_mon from 0;
// daylight saving as the time zone had it then).
std::time_t LocalTimeToFileTime(std::tm local);
std::tm FileTimeToLocalTime(std::time_t when);

}  // namespace plat
