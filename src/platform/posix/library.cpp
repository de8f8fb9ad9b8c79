/*
 * Shared libraries through dlopen and dlsym, resolving every symbol at load and keeping them out
 * of the global namespace.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace plat {

LibraryHandle LoadSharedLibrary(const std::string& name) {
  if (name.empty()) return nullptr;
  return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
  return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace plat
