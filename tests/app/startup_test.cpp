// The program itself, started as a user starts it: in a directory of its own
// with or without an INI file, and with the real database engine.
#include <gtest/gtest.h>

#include <string>

#include "../platform/temp_dir.h"
#include "../platform/tool_run.h"

namespace {

using testing_support::TempDir;

using ProgramRun = testing_support::ToolRun;  // the output is where the terminal shows its boxes

// Runs the program in `dir` with `environment` (NAME=value words) added and
// no display, so that its boxes come out as text.
ProgramRun RunProgram(const TempDir& dir, const std::string& environment) {
  return testing_support::RunTool("cd '" + dir.Path() + "' && env -u DISPLAY " + environment + " '" + PROGRAM_PATH +
                                  "' </dev/null");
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

// The database engine's own configuration, empty: no data source exists.
std::string EmptyOdbcConfiguration(const TempDir& dir) {
  dir.Write("odbc.ini", "");
  return "ODBCSYSINI='" + dir.Path() + "' ODBCINI='" + (dir / "odbc.ini") + "'";
}

TEST(Startup, EngineThatCannotStartEndsTheProgramWithExitCode1) {
  TempDir dir;
  const ProgramRun run = RunProgram(dir, "BREMTALOR_ODBC_LIBRARY=/nonexistent/libodbc.so.2");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("[Application Error] Exception EDatabaseError in module AtualizarVersaoBremtalor at "),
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
  EXPECT_EQ(Boxes(run.output),
            "[Atualizarversaobremtalor] [unixODBC][Driver Manager]Data source name not found and no default driver "
            "specified.\n" +
                kNoConnectionBox);
}

}  // namespace
