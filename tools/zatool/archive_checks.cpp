#include "archive_checks.h"

#include <algorithm>
#include <vector>

#include "platform/sysutils.h"
#include "zip/buffered_reader.h"
#include "zip/dir_manager.h"
#include "zip/stored_names.h"
#include "zip/zip_records.h"

namespace zatool {

namespace {

// Whether any end record signature lies where one is looked for, valid or not.
bool HasEndRecordSignature(plat::TStream& stream) {
  const std::int64_t size = stream.Size();
  const std::int64_t window = std::min(size, zip::kEndRecordSearchWindow);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(window));
  stream.SetPosition(size - window);
  tail.resize(static_cast<std::size_t>(stream.Read(tail.data(), window)));
  std::uint8_t signature[4];
  zip::WriteLE32(signature, zip::kEndOfCentralDirSignature);
  return std::search(tail.begin(), tail.end(), signature, signature + 4) != tail.end();
}

// How the directory had to be read when its entries may all be sound: by
// its entry count, or rebuilt from the local headers because bytes after
// the end record hide it. A warning.
std::vector<std::string> DirectoryWarnings(zip::TZADirManager& directory) {
  if (directory.ReadByEntryCount)
    return {"the end record gives the directory a size beyond the end record: read by its entry count"};
  if (!directory.Recovered || directory.Items.Count() == 0 || !HasEndRecordSignature(*directory.Stream)) return {};
  return {"no valid end record (bytes after it?): the directory was rebuilt from the local headers"};
}

// Without any end record the archive is cut short (or not one): damage.
std::vector<std::string> RecoveryDamage(zip::TZADirManager& directory) {
  if (!directory.Recovered) return {};
  if (directory.Items.Count() == 0) return {"no end record and no entry in it"};
  if (!HasEndRecordSignature(*directory.Stream))
    return {"no end record: the archive is cut short; the directory was rebuilt from the local headers"};
  return {};
}

// Without a stub the directory lies where the end record says; with one it
// lies further on. Never before.
std::vector<std::string> EndRecordDamage(zip::TZADirManager& directory) {
  zip::TEndOfCentralDir record;
  std::int64_t position = 0;
  if (directory.Recovered || directory.ReadByEntryCount || directory.IsZip64 ||
      !directory.FindEndRecord(record, position))
    return {};
  if (record.DirectoryOffset == zip::kSaturated32) return {};
  const std::int64_t start = position - static_cast<std::int64_t>(record.DirectorySize);
  if (static_cast<std::int64_t>(record.DirectoryOffset) <= start) return {};
  return {plat::Format("the end record places the directory at %u, it lies at %lld", record.DirectoryOffset,
                       static_cast<long long>(start))};
}

// The local header and the name that the directory leads one to expect; the
// archive is read in large blocks, not once per item.
std::vector<std::string> LocalHeaderDamage(zip::TBaseArchiver& archiver, zip::TZADirManager& directory) {
  std::vector<std::string> problems;
  zip::TBufferedReader reader(directory.Stream, 0, zip::TBufferedReader::kEntryBlock);
  std::vector<std::uint8_t> raw;
  for (std::int32_t i = 0; i < directory.Items.Count(); ++i) {
    const zip::TDirItem& item = directory.Items.ItemPtr(i);
    raw.resize(zip::TLocalFileHeader::kSize + item.CentralDir.FileNameLength);
    reader.Seek(static_cast<std::int64_t>(item.LocalHeaderPosition()));
    // What can't be read, extraction reports.
    if (reader.ReadUpTo(raw.data(), raw.size()) != raw.size()) continue;
    const auto local = zip::ParseRecord<zip::TLocalFileHeader>(raw.data());
    if (local.Signature != zip::kLocalFileHeaderSignature) continue;
    const std::size_t length = std::min<std::size_t>(local.FileNameLength, item.CentralDir.FileNameLength);
    const bool oem = zip::NamesInOemCodePage(archiver.Options.OEMFileNames, archiver.Options.OEMNamesByHost,
                                             item.CentralDir.VersionMadeBy);
    const std::string localName =
        zip::ItemNameFromStored(raw.data() + zip::TLocalFileHeader::kSize, length, local.Flags, oem);
    if (local.FileNameLength != item.CentralDir.FileNameLength || localName != item.FileName)
      problems.push_back(item.FileName + ": its local header names \"" + localName + "\"");
  }
  return problems;
}

}  // namespace

ArchiveDamage FindArchiveDamage(zip::TBaseArchiver& archiver) {
  zip::TZADirManager& directory = *archiver.DirManager();
  ArchiveDamage damage;
  damage.warnings = DirectoryWarnings(directory);
  damage.problems = RecoveryDamage(directory);
  for (std::string& p : EndRecordDamage(directory)) damage.problems.push_back(std::move(p));
  // Volumes other than the one open would have to be asked for.
  if (archiver.SpanningMode() == zip::smNone)
    for (std::string& p : LocalHeaderDamage(archiver, directory)) damage.problems.push_back(std::move(p));
  return damage;
}

}  // namespace zatool
