// zatool x ARCHIVE [DESTDIR] [-p PASSWORD] [--mask M] [--exclude M]
//          [--overwrite always|never|prompt|newer|older] [--oem-names]
// Extracts the entries the masks select below DESTDIR (the current
// directory by default). Prompts ask on a terminal and take their safe
// answer without one.
#include <cstdio>

#include "checked_archiver.h"
#include "commands.h"
#include "extract_options.h"
#include "open_archive.h"
#include "zip/za_options.h"

namespace zatool {

int ExtractArchive(const Arguments& args) {
  const auto options = ParseExtractOptions(args, Accepts::kExtraction);
  if (!options) {
    std::fprintf(stderr, "usage: zatool x %s\n", kExtractUsage);
    return kExitUsage;
  }
  CheckedArchiver archiver;
  archiver.Apply(*options);
  OpenExistingArchive(archiver, options->archive);
  archiver.ReportDamage();
  archiver.ExtractByMask(options->mask, zip::kDefaultSearchAttr, options->exclusion);
  archiver.Close();
  return archiver.FailedEntries() == 0 ? kExitOk : kExitFailure;
}

}  // namespace zatool
