// Runs one of our command-line tools through the shell (cmd.exe on
// Windows), for tests of what a user sees: its exit code and everything it
// printed.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

namespace testing_support {

struct ToolRun {
  int exitCode;        // -1 when the tool did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// A word of the command line that both shells keep whole: inside double
// quotes neither splits nor expands wildcards.
inline std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

// `commandLine` is handed to the shell as it is: quote what needs it. The
// output comes back with LF line ends on both sides (the C library writes
// CR LF for each LF on Windows).
inline ToolRun RunTool(const std::string& commandLine) {
#ifdef _WIN32
  // cmd.exe drops the outer quotes of a line that starts with one.
  const std::string command = "\"" + commandLine + " 2>&1\"";
  FILE* pipe = _popen(command.c_str(), "rb");
#else
  const std::string command = commandLine + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
#endif
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
#ifdef _WIN32
  run.exitCode = _pclose(pipe);
  for (std::size_t at = 0; (at = run.output.find("\r\n", at)) != std::string::npos;) run.output.erase(at, 1);
#else
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return run;
}

}  // namespace testing_support
