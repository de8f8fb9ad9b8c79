// The one lock that batch operations of every archiver hold from their start
// to their end. It is recursive: a handler or a prompt running inside a batch
// on the same thread may start another batch.
#pragma once

#include <mutex>

namespace zip {

std::recursive_mutex& OperationLock();

}  // namespace zip
