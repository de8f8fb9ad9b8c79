// Runs the zatool built with the tests the way a user's shell does (cmd.exe
// on Windows), with nothing on its standard input.
#pragma once

#include <string>

#include "support/on_platform.h"
#include "support/tool_run.h"

namespace zip::test {

using testing_support::Quoted;

inline testing_support::ToolRun Zatool(const std::string& args) {
  // Without a terminal the prompts take their safe answers.
  const std::string noInput = testing_support::PerPlatform<std::string>{"</dev/null", "<NUL"}.Here();
  return testing_support::RunTool(Quoted(ZATOOL_PATH) + " " + args + " " + noInput);
}

}  // namespace zip::test
