// Kept apart from the tests: <windows.h> renames functions such as
// DeleteFile that the tests call.
#include "under_wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testing_support {

bool RunningUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace testing_support
