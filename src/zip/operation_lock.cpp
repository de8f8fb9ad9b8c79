/*
 * One recursive mutex, created on first call, shared by every caller.
 */
#include "zip/operation_lock.h"

namespace zip {

std::recursive_mutex& OperationLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace zip
