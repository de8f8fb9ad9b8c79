// Wine runs the Windows build's tests. Where it differs from Windows in a way
// that makes a correct check fail, that check is skipped under Wine, saying
// what Wine does.
#pragma once

#include <gtest/gtest.h>

namespace testing_support {

bool RunningUnderWine();

}  // namespace testing_support

#define SKIP_UNDER_WINE(whatWineDoes) \
  if (::testing_support::RunningUnderWine()) GTEST_SKIP() << "Wine differs from Windows: " << (whatWineDoes)
