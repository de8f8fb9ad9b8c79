// What the POSIX message loop offers the other POSIX services: descriptors
// it watches while it waits (sockets), and a wake-up from other threads.
#pragma once

#include <functional>

namespace plat::posix {

// The loop polls `fd` for `pollEvents` (POLLIN, POLLOUT, POLLRDHUP, ...) and
// calls onReady(revents) on the GUI thread, from ProcessMessages(), when it
// is ready. pollEvents 0 keeps the fd registered but unwatched. A callback
// must clear the events it has dealt with, or the loop would see the same
// readiness again at once.
void WatchDescriptor(int fd, short pollEvents, std::function<void(short revents)> onReady);
void UnwatchDescriptor(int fd);

// Safe from any thread: makes a blocked WaitForWork return.
void WakeLoop();

}  // namespace plat::posix
