// zatool t ARCHIVE [-p PASSWORD] [--oem-names|--raw-names]
// Decodes every entry and checks its length and CRC-32; writes nothing.
#include <cstdio>

#include "checked_archiver.h"
#include "commands.h"
#include "extract_options.h"
#include "zip/dir_manager.h"
#include "zip/names.h"
#include "zip/za_exception.h"

namespace zatool {

namespace {

// Takes every byte and keeps none.
class DiscardingStream : public plat::TStream {
 public:
  // Reads report end of data and Seek and Size report zero, since the decoder only writes into
  // this sink.
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  // Reporting every byte as written lets decoding run through the whole entry.
  std::int64_t Write(const void*, std::int64_t count) override { return count; }
  std::int64_t Seek(std::int64_t, plat::SeekOrigin) override { return 0; }
  std::int64_t Size() override { return 0; }
  void SetSize(std::int64_t) override {}
};

}  // namespace

int TestArchive(const Arguments& args) {
  const auto options = ParseExtractOptions(args, Accepts::kTestOnly);
  if (!options) return kExitUsage;
  CheckedArchiver archiver;
  archiver.OpenChecked(*options);
  const zip::TZADirArray& items = archiver.DirManager()->Items;
  int tested = 0;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    const zip::TDirItem& item = items.ItemPtr(i);
    // Skips entries that are flagged as directories or whose names zip::NamesDirectory accepts, so
    // they count neither as tested nor as failed.
    if (item.IsDirectory() || zip::NamesDirectory(item.FileName)) continue;
    DiscardingStream sink;
    try {
      // An EZAException here is reported and the loop goes on, so tested counts only entries that
      // decoded without one.
      archiver.DecodeItem(i, sink);
      ++tested;
    } catch (const zip::EZAException& error) {
      archiver.ReportFailure(item.FileName, error.Message(), StatusOf(error.NativeError()));
    }
  }
  archiver.Close();
  // The summary appears only at warning level or below, yet the archiver's exit code is returned
  // either way.
  if (archiver.ExitCode() <= kExitWarning)
    std::printf("No errors in %d entries of %s\n", tested, options->archive.c_str());
  return archiver.ExitCode();
}

}  // namespace zatool
