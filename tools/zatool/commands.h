// The commands of zatool. Each runs with the arguments that follow its name
// and returns the process exit code; failures of the engine leave it as
// exceptions, which main reports.
#pragma once

#include <string>
#include <vector>

namespace zatool {

using Arguments = std::vector<std::string>;

struct Command {
  const char* name;
  const char* usage;  // the arguments, as shown in the help text
  const char* summary;
  int (*run)(const Arguments& args);
};

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the archive could not be opened or read
constexpr int kExitUsage = 2;

int ListArchive(const Arguments& args);
int ExtractArchive(const Arguments& args);
int TestArchive(const Arguments& args);
// Stored names without the UTF-8 flag are shown and written as their bytes
// (what zip tools on this platform store) unless this option asks for them
// to be read as OEM (DOS) text.
constexpr const char* kOemNamesOption = "--oem-names";
constexpr const char* kListUsage = "[--oem-names] ARCHIVE";
constexpr const char* kExtractUsage =
    "ARCHIVE [DESTDIR] [-p PASSWORD] [--mask M] [--exclude M] [--overwrite always|never|prompt|newer|older] "
    "[--oem-names]";
constexpr const char* kTestUsage = "ARCHIVE [-p PASSWORD] [--oem-names]";

}  // namespace zatool
