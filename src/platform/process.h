// The running program and starting other programs.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Full path of the running program file.
std::string ProgramPath();

// Show modes of the desktop platform; accepted and ignored on POSIX.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Starts a program from a command line (program name first, then arguments
// separated by blanks; quotes group). A program name without a directory is
// looked for in the current directory first, then along PATH; on Windows in
// the system's order: this program's directory, the current directory, the
// system directories, then PATH. Returns true when the program was started;
// the caller does not wait for it.
bool StartProgram(const std::string& commandLine, int showMode);

std::uint64_t AvailablePhysicalMemory();

}  // namespace plat
