// The running program and starting other programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Full path of the running program file.
std::string ProgramPath();

// The arguments main() was given, in UTF-8, without the program's name. On
// Windows main's argv is in the ANSI code page, which cannot hold every file
// name; the arguments are read from the wide command line there instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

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
// Starts exactly the program file at `path`, nothing searched for, and hands
// it `commandLine` as its command line (on POSIX split into its arguments,
// the first being the program's name). False when there is no such program
// or it could not be started.
bool StartProgramFile(const std::string& path, const std::string& commandLine, int showMode);

std::uint64_t AvailablePhysicalMemory();

}  // namespace plat
