// What the tests need to know about the platform they run on: expectations
// that differ by platform are written as a pair, and a test that only makes
// sense on one side says why it is skipped on the other.
#pragma once

#include <gtest/gtest.h>

namespace testing_support {

#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

// The expected value on each platform, for tables of cases.
template <typename T>
struct PerPlatform {
  T posix;
  T windows;
  const T& Here() const { return kOnWindows ? windows : posix; }
};

}  // namespace testing_support

// Skips the rest of the test on Windows (POSIX), giving the reason.
#define SKIP_ON_WINDOWS(reason) \
  if (::testing_support::kOnWindows) GTEST_SKIP() << "POSIX only: " << (reason)
#define SKIP_ON_POSIX(reason) \
  if (!::testing_support::kOnWindows) GTEST_SKIP() << "Windows only: " << (reason)
