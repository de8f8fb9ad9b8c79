// The program itself, started as a user starts it: in a directory of its own
// with or without an INI file, and with the real database engine.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using testing_support::kOnWindows;
using testing_support::PerPlatform;
using testing_support::TempDir;

using ProgramRun = testing_support::ToolRun;  // the output is where the terminal shows its boxes
using Environment = std::vector<std::pair<std::string, std::string>>;

// The shell line that runs the program in `dir` with `environment` added,
// without a display and without input, so that its boxes come out as text
// and each takes its safe answer.
std::string PosixCommand(const std::string& dir, const Environment& environment) {
  std::string line = "cd '" + dir + "' && env -u DISPLAY";
  for (const auto& [name, value] : environment) line += " " + name + "='" + value + "'";
  return line + " '" + PROGRAM_PATH + "' </dev/null";
}

// Wine, which runs the Windows tests, takes its display from DISPLAY too.
std::string WindowsCommand(const std::string& dir, const Environment& environment) {
  std::string line = "cd /d \"" + dir + "\" && set \"DISPLAY=\"";
  for (const auto& [name, value] : environment) line += " && set \"" + name + "=" + value + "\"";
  return line + " && \"" PROGRAM_PATH "\" <NUL";
}

ProgramRun RunProgram(const TempDir& dir, const Environment& environment = {}) {
  return testing_support::RunTool(kOnWindows ? WindowsCommand(dir.Path(), environment)
                                             : PosixCommand(dir.Path(), environment));
}

// The update servers are ports where nothing listens, so the update ends at
// once with its "no connection" message after start-up.
const std::string kNoServers = "[Atualizacao]\nServidorPrincipal=127.0.0.1:1\nServidorReserva=127.0.0.1:1\n";
const std::string kNoConnectionBox =
    "[Atualizarversaobremtalor] Falha na conexão, verifique a conexão com a Internet e tente novamente.\n";

// The message boxes shown, one line each (the window's own lines left out).
std::string Boxes(const std::string& output) {
  std::string boxes;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    const std::string line = output.substr(at, end - at);
    if (line.rfind("[Atualizarversaobremtalor] ", 0) == 0) boxes += line;
    at = end;
  }
  return boxes;
}

// The driver manager's own configuration, empty: no data source exists. On
// Windows the data sources are the system's (none of them is called
// "Inexistente").
Environment EmptyOdbcConfiguration(const TempDir& dir) {
  if (kOnWindows) return {};
  dir.Write("odbc.ini", "");
  return {{"ODBCSYSINI", dir.Path()}, {"ODBCINI", dir / "odbc.ini"}};
}

TEST(Startup, EngineThatCannotStartEndsTheProgramWithExitCode1) {
  const PerPlatform<std::string> missingLibrary{"/nonexistent/libodbc.so.2", "C:\\nonexistent\\odbc32.dll"};
  const PerPlatform<std::string> module{"AtualizarVersaoBremtalor", "AtualizarVersaoBremtalor.exe"};
  TempDir dir;
  const ProgramRun run = RunProgram(dir, {{"BREMTALOR_ODBC_LIBRARY", missingLibrary.Here()}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("[Application Error] Exception EDatabaseError in module " + module.Here() + " at "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\nAn error occurred while attempting to initialize the database engine (error $0001)"),
            std::string::npos)
      << run.output;
}

TEST(Startup, ConfiguresAndEndsNormally) {
  TempDir dir;
  dir.Write("Zelmarin.ini", "[BDados]\r\nTipo=Standard\r\nCaminho=" + dir.Path() + "\r\n" + kNoServers);
  const ProgramRun run = RunProgram(dir, EmptyOdbcConfiguration(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Boxes(run.output), kNoConnectionBox) << run.output;
}

// A box's text without the tags in front that name who answered: on Windows
// the system's driver manager answers ("[Microsoft][ODBC Driver Manager] "),
// or under Wine unixODBC's ("[unixODBC][Driver Manager]").
std::string WithoutLeadingTags(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '[' && text.find(']', at) != std::string::npos) at = text.find(']', at) + 1;
  if (at < text.size() && text[at] == ' ') ++at;
  return text.substr(at);
}

TEST(Startup, ErrorWhileConfiguringIsShownAndTheProgramGoesOn) {
  TempDir dir;
  dir.Write("Zelmarin.ini",
            "[BDados]\nTipo=MSSQL\nCaminho=Inexistente\nSenhaBD=Sim\nSenhaCriptografada=abc\n" + kNoServers);
  ProgramRun run = RunProgram(dir, EmptyOdbcConfiguration(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Boxes(run.output), "[Atualizarversaobremtalor] 'abc' is not a valid integer value.\n" + kNoConnectionBox);

  dir.Write("Zelmarin.ini",
            "[BDados]\nTipo=MSSQL\nCaminho=Inexistente\nSenhaBD=Sim\nSenhaCriptografada=097\n" + kNoServers);
  run = RunProgram(dir, EmptyOdbcConfiguration(dir));
  EXPECT_EQ(run.exitCode, 0);
  const std::string boxes = Boxes(run.output);
  const std::string title = "[Atualizarversaobremtalor] ";
  const std::string noDataSource = boxes.substr(0, boxes.find('\n') + 1);
  if (kOnWindows) {
    ASSERT_EQ(noDataSource.rfind(title, 0), 0u) << run.output;
    EXPECT_EQ(WithoutLeadingTags(noDataSource.substr(title.size())),
              "Data source name not found and no default driver specified.\n")
        << run.output;
  } else {
    EXPECT_EQ(noDataSource,
              "[Atualizarversaobremtalor] [unixODBC][Driver Manager]Data source name not found and no default "
              "driver specified.\n")
        << run.output;
  }
  EXPECT_EQ(boxes.substr(noDataSource.size()), kNoConnectionBox) << run.output;
}

}  // namespace
