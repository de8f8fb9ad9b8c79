// A program for the tests of starting programs: it leaves "probe.log" beside
// itself with its arguments, one a line, so the test sees which copy was
// started and what it was given. On Windows "probe.show" holds the show mode
// it was started with.
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Written under another name first: the test takes the log once it exists.
void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream(path + ".part", std::ios::binary) << text;
  plat::RenameFile(path + ".part", path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string directory = plat::ExtractFilePath(plat::ProgramPath());
#ifdef _WIN32
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  if (startup.dwFlags & STARTF_USESHOWWINDOW) WriteWhole(directory + "probe.show", std::to_string(startup.wShowWindow));
#endif
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + "\n";
  WriteWhole(directory + "probe.log", arguments);
  return 0;
}
