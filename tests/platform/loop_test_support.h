// For tests of the message loop: pumping until something has happened, and
// the processor time the process has used, to show that a wait sleeps.
#pragma once

#include <functional>

namespace testing_support {

// Waits for work and handles it until `done` holds or `boundMs` has passed;
// returns whether `done` holds. The bound makes a broken loop fail the test
// instead of hanging it.
bool PumpUntil(const std::function<bool()>& done, int boundMs = 10000);

// User and system processor time of this process so far, in seconds.
double ProcessCpuSeconds();

}  // namespace testing_support
