// zatool: the zip engine on the command line.
//   zatool l [--oem-names|--raw-names] ARCHIVE    lists the directory of an archive
//   zatool x ARCHIVE [DESTDIR] ...   extracts the entries of an archive
//   zatool t ARCHIVE ...    decodes and checks every entry, writing nothing
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "platform/process.h"
#include "printable.h"
#include "zip/za_exception.h"
#include "zip/za_messages.h"

namespace zatool {
namespace {

constexpr Command kCommands[] = {
    {"l", kListUsage, "list the entries of ARCHIVE", ListArchive},
    {"x", kExtractUsage, "extract the entries of ARCHIVE", ExtractArchive},
    {"t", kTestUsage, "decode and check every entry of ARCHIVE, writing nothing", TestArchive},
};

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  zatool %s %s\t%s\n", c.name, c.usage, c.summary);
  std::fprintf(stderr, "%s", kExitStatusHelp);
  return kExitUsage;
}

}  // namespace
}  // namespace zatool

int main(int argc, char** argv) {
  using namespace zatool;
  const Arguments all = plat::ProgramArguments(argc, argv);
  if (all.empty()) return Usage();
  for (const Command& c : kCommands) {
    if (all[0] != c.name) continue;
    try {
      return c.run(Arguments(all.begin() + 1, all.end()));
    } catch (const zip::EZAException& e) {
      std::fprintf(stderr, "zatool: %s\n", Printable(e.what()).c_str());
      return e.NativeError() == zip::zeArchiveFileNotFound ? kExitNotFound : kExitSevere;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zatool: %s\n", Printable(e.what()).c_str());
      return kExitSevere;
    }
  }
  return Usage();
}
