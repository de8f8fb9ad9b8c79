#include "open_archive.h"

#include "commands.h"
#include "platform/file_stream.h"

namespace zatool {

bool TakeNameOption(const std::string& arg, NameCoding& coding) {
  if (arg == kOemNamesOption)
    coding = NameCoding::kOem;
  else if (arg == kRawNamesOption)
    coding = NameCoding::kRaw;
  else
    return false;
  return true;
}

void SetNameCoding(zip::TZipArchiver& archiver, NameCoding coding) {
  archiver.Options.OEMFileNames = coding != NameCoding::kRaw;
  archiver.Options.OEMNamesByHost = coding == NameCoding::kByHost;
}

void OpenExistingArchive(zip::TZipArchiver& archiver, const std::string& path, NameCoding coding) {
  SetNameCoding(archiver, coding);
  archiver.FileName = path;
  archiver.Open(plat::fmOpenRead | plat::fmShareDenyNone);
}

}  // namespace zatool
