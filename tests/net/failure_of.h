// The message of the exception an action raises, for comparing in tests.
#pragma once

#include <string>

namespace net_test {

// The message of the E that `action` raises, or "" when it raises none.
template <class E, class F>
std::string FailureOf(F action) {
  try {
    action();
  } catch (const E& e) {
    return e.Message();
  }
  return "";
}

}  // namespace net_test
