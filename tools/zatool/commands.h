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

// Exit statuses, in the scheme of Info-ZIP's unzip.
constexpr int kExitOk = 0;
constexpr int kExitWarning = 1;    // done, with warnings: a hidden directory rebuilt, an oversized one compensated
constexpr int kExitDamaged = 2;    // entries failed their checks or were refused; the archive is damaged
constexpr int kExitSevere = 3;     // the archive could not be opened or read
constexpr int kExitNotFound = 9;   // no archive of that name
constexpr int kExitUsage = 10;     // wrong arguments
constexpr int kExitWriteFailed = 50;  // a file could not be written (no space, quota, I/O error)

int ListArchive(const Arguments& args);
int ExtractArchive(const Arguments& args);
int TestArchive(const Arguments& args);
// Stored names without the UTF-8 flag are shown and created by the system
// that made the entry: from the OEM code page (CP850) when made on MS-DOS or
// Windows, as their bytes otherwise. These options force one or the other.
constexpr const char* kOemNamesOption = "--oem-names";
constexpr const char* kRawNamesOption = "--raw-names";
// Stored modes are applied without set-user-id, set-group-id and
// world-write unless this option keeps them.
constexpr const char* kKeepModesOption = "--keep-modes";
constexpr const char* kListUsage = "[--oem-names|--raw-names] ARCHIVE|ftp://USER:PASS@HOST[:PORT]/PATH";
constexpr const char* kExtractUsage =
    "ARCHIVE [DESTDIR] [-p PASSWORD] [--mask M] [--exclude M] [--overwrite always|never|prompt|newer|older] "
    "[--oem-names|--raw-names] [--keep-modes]";
constexpr const char* kTestUsage = "ARCHIVE [-p PASSWORD] [--oem-names|--raw-names]";
// What the exit statuses mean, for the help text.
constexpr const char* kExitStatusHelp =
    "exit status: 0 success, 1 done with warnings, 2 damaged entries or archive, 3 archive unreadable,\n"
    "             9 archive not found, 10 wrong arguments, 50 a file could not be written\n";

}  // namespace zatool
