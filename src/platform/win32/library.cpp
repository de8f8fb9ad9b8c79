#include "platform/library.h"

#include "wide.h"
#include "windows_api.h"

namespace plat {

LibraryHandle LoadSharedLibrary(const std::string& name) {
  // A missing DLL must become the caller's error, not a system dialog box.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(win32::Widen(name).c_str());
  SetErrorMode(previous);
  return reinterpret_cast<LibraryHandle>(module);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace plat
