/*
 * Implements the loop test helpers: a bounded pump over the platform's wait and dispatch calls,
 * and the process's processor time read from the system on each platform.
 */
#include "loop_test_support.h"

#include <chrono>

#include "platform/messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace testing_support {

bool PumpUntil(const std::function<bool()>& done, int boundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    // The bound is checked only between rounds, so it can be overshot by one 50 ms wait and its
    // dispatch.
    if (std::chrono::steady_clock::now() > end) return false;
    plat::WaitForWork(50);
    plat::ProcessMessages();
  }
  return true;
}

#ifdef _WIN32
double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& time) {
    // FILETIME counts 100-nanosecond units, hence the division by 1e7.
    return ((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}
#else
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
#endif

}  // namespace testing_support
