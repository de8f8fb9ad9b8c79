// Mode rules shared by the file operations by name and by open file.
#pragma once

#include <sys/stat.h>

namespace plat {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The mode a read-only attribute turns `mode` into, or a writable one.
inline mode_t WithReadOnly(mode_t mode, bool readOnly) { return readOnly ? (mode & ~kWriteBits) : (mode | S_IWUSR); }

}  // namespace plat
