// Libraries loaded while the program runs, for services that may be missing
// on a machine (the database driver manager): their absence becomes an error
// the program can report instead of a program that does not start.
#pragma once

#include <string>

namespace plat {

using LibraryHandle = void*;

// Loads a shared library by file name (searched the platform's usual way) or
// by path. Returns nullptr when it cannot be loaded. A loaded library stays
// for the rest of the process: its code may still be referenced by what it
// registered with the run-time library.
LibraryHandle LoadSharedLibrary(const std::string& name);

// The system's ODBC driver manager, as LoadSharedLibrary takes it.
#ifdef _WIN32
inline constexpr const char* kOdbcDriverManagerLibrary = "odbc32.dll";
#else
inline constexpr const char* kOdbcDriverManagerLibrary = "libodbc.so.2";
#endif

// The address of an exported function; nullptr when the library has none.
void* FindLibrarySymbol(LibraryHandle library, const char* name);

}  // namespace plat
