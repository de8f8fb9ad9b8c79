// Runs the zatool built with the tests the way a user's shell does (cmd.exe
// on Windows), with nothing on its standard input, and reads back what it
// printed with the same line ends on both sides.
#pragma once

#include <string>

#include "../platform/on_platform.h"
#include "../platform/tool_run.h"

namespace zip::test {

// A word of the command line that both shells keep whole: inside double
// quotes neither splits nor expands wildcards.
inline std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

inline testing_support::ToolRun Zatool(const std::string& args) {
  // Without a terminal the prompts take their safe answers.
  const std::string noInput = testing_support::PerPlatform<std::string>{"</dev/null", "<NUL"}.Here();
  testing_support::ToolRun run = testing_support::RunTool(Quoted(ZATOOL_PATH) + " " + args + " " + noInput);
  // The C library writes CR LF for each LF on Windows.
  if (testing_support::kOnWindows)
    for (std::size_t at = 0; (at = run.output.find("\r\n", at)) != std::string::npos;) run.output.erase(at, 1);
  return run;
}

}  // namespace zip::test
