#include "platform/console.h"

#include <io.h>

#include "windows_api.h"

namespace plat {

namespace {

// The run-time library's _isatty is true for any character device, the NUL
// device included; only a console has a console mode.
bool IsConsole(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool StandardErrorIsTerminal() { return IsConsole(stderr); }

bool StandardInputIsTerminal() { return IsConsole(stdin); }

}  // namespace plat
