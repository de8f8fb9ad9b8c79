#include "open_archive.h"

#include "platform/file_stream.h"

namespace zatool {

void OpenExistingArchive(zip::TZipArchiver& archiver, const std::string& path) {
  archiver.FileName = path;
  archiver.Open(plat::fmOpenRead | plat::fmShareDenyNone);
}

}  // namespace zatool
