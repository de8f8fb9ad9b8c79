// zatool l [--oem-names|--raw-names] ARCHIVE: the directory of an archive,
// one entry a line, with the archive comment and the entry comments.
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "open_archive.h"
#include "remote_archive.h"
#include "printable.h"
#include "platform/sysutils.h"
#include "zip/dir_manager.h"
#include "zip/zip_records.h"

namespace zatool {
namespace {

std::string MethodName(const zip::TDirItem& item) {
  std::string name;
  switch (item.CentralDir.Method) {
    case zip::kMethodStored:
      name = "Stored";
      break;
    case zip::kMethodDeflated:
      name = "Defl";
      break;
    case zip::kMethodDeflate64:
      name = "Defl64";
      break;
    default:
      name = plat::Format("M%u", item.CentralDir.Method);
  }
  if (item.CentralDir.Flags & zip::kFlagEncrypted) name += '*';
  return name;
}

// The MS-DOS attribute letters: read-only, hidden, system, directory, archive.
std::string AttributeLetters(std::uint32_t attributes) {
  const char letters[] = "RHSDA";
  const std::uint32_t bits[] = {0x01, 0x02, 0x04, 0x10, 0x20};
  std::string out;
  for (int i = 0; i < 5; ++i) out += (attributes & bits[i]) ? letters[i] : '-';
  return out;
}

int Ratio(std::uint64_t compressed, std::uint64_t size) {
  if (size == 0 || compressed >= size) return 0;
  return static_cast<int>(100 - compressed * 100 / size);
}

void PrintEntry(const zip::TDirItem& item) {
  const zip::TDosDateTime when = zip::DecodeDosDateTime(item.CentralDir.LastModDate, item.CentralDir.LastModTime);
  std::printf("%12llu  %-7s %12llu  %3d%%  %08x  %s  %04d-%02d-%02d %02d:%02d:%02d  %s\n",
              static_cast<unsigned long long>(item.UncompressedSize()), MethodName(item).c_str(),
              static_cast<unsigned long long>(item.CompressedSize()), Ratio(item.CompressedSize(), item.UncompressedSize()),
              item.CentralDir.Crc32, AttributeLetters(item.CentralDir.ExternalAttributes).c_str(), when.Year,
              when.Month, when.Day, when.Hour, when.Minute, when.Second, Printable(item.FileName).c_str());
  if (!item.Comment.empty()) std::printf("%80s%s\n", "", Printable(item.Comment).c_str());
}

}  // namespace

int ListArchive(const Arguments& args) {
  Arguments positional;
  NameCoding names = NameCoding::kByHost;
  for (const std::string& arg : args)
    if (!TakeNameOption(arg, names)) positional.push_back(arg);
  if (positional.size() != 1 || positional[0].starts_with('-')) {
    std::fprintf(stderr, "usage: zatool l %s\n", kListUsage);
    return kExitUsage;
  }
  const std::string& path = positional[0];
  zip::TZipArchiver archiver(nullptr);
  // The names listed are those that x and t use, under the same option.
  std::unique_ptr<RemoteArchive> remote;
  if (IsFtpUrl(path)) {
    SetNameCoding(archiver, names);
    remote = std::make_unique<RemoteArchive>(path);
    remote->Open(archiver);
  } else {
    OpenExistingArchive(archiver, path, names);
  }
  const zip::TZADirManager& directory = *archiver.DirManager();
  std::printf("Archive: %s\n", Printable(remote ? remote->ShownName() : path).c_str());
  if (!directory.ArchiveComment.empty()) std::printf("Comment: %s\n", Printable(directory.ArchiveComment).c_str());
  if (directory.Recovered) std::printf("No end record: the entries were found by scanning the local headers.\n");
  std::printf("%12s  %-7s %12s  %4s  %-8s  %-5s  %-19s  %s\n", "Length", "Method", "Size", "Cmpr", "CRC-32", "Attr",
              "Date       Time", "Name");
  std::printf("%12s  %-7s %12s  %4s  %-8s  %-5s  %-19s  %s\n", "------------", "-------", "------------", "----",
              "--------", "-----", "-------------------", "----");
  std::uint64_t total = 0;
  std::uint64_t totalCompressed = 0;
  for (std::int32_t i = 0; i < directory.Items.Count(); ++i) {
    const zip::TDirItem& item = directory.Items.ItemPtr(i);
    PrintEntry(item);
    total += item.UncompressedSize();
    totalCompressed += item.CompressedSize();
  }
  std::printf("%12s  %-7s %12s  %4s\n", "------------", "", "------------", "----");
  std::printf("%12llu  %-7s %12llu  %3d%%  %d entries\n", static_cast<unsigned long long>(total), "",
              static_cast<unsigned long long>(totalCompressed), Ratio(totalCompressed, total), directory.Items.Count());
  archiver.Close();
  return kExitOk;
}

}  // namespace zatool
