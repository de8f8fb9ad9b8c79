// zatool x ARCHIVE [DESTDIR] [-p PASSWORD] [--mask M] [--exclude M]
//          [--overwrite always|never|prompt|newer|older] [--oem-names|--raw-names]
//          [--keep-modes]
// Extracts the entries the masks select below DESTDIR (the current
// directory by default). Prompts ask on a terminal and take their safe
// answer without one.
#include "checked_archiver.h"
#include "commands.h"
#include "extract_options.h"
#include "zip/za_options.h"

namespace zatool {

int ExtractArchive(const Arguments& args) {
  const auto options = ParseExtractOptions(args, Accepts::kExtraction);
  if (!options) return kExitUsage;
  CheckedArchiver archiver;
  archiver.OpenChecked(*options);
  archiver.ExtractByMask(options->mask, zip::kDefaultSearchAttr, options->exclusion);
  archiver.Close();
  return archiver.ExitCode();
}

}  // namespace zatool
