#include "app/delta_plan.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/install_names.h"
#include "platform/durable_files.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "zip/extracted_metadata.h"
#include "zip/names.h"
#include "zip/zip_records.h"

namespace app {

namespace {

// The name an entry is installed as, when it can be told without the
// extraction: printable ASCII, "/" between plain components, no ":" (a
// drive or a Windows file's stream). Other names are extracted (and
// judged) as in a full update.
std::string InstallName(const zip::TDirItem& item) {
  std::string name = item.FileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  const bool printable =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != ':'; });
  return printable && IsPlainName(name) ? name : std::string();
}

std::string TopLevel(const std::string& name) { return name.substr(0, name.find('/')); }

bool IsProgram(const std::string& name) {
  return name.find('/') == std::string::npos && SameNameIgnoringCase(name, kProgramName);
}

// Whether an update would give the installed file the date and attributes
// it has: the scratch file takes the entry's (and the program its execute
// bit, as the staging gives it), the two are compared.
bool HasEntryMetadata(const std::string& name, const zip::TDirItem& item, const zip::TZAOptions& options,
                      const std::string& probePath) {
  const std::string installed = InInstall(InstalledName(name));
  plat::DeleteFile(probePath);
  { plat::TFileStream probe(probePath, plat::fmCreate); }
  zip::ApplyExtractedFileMetadata(probePath, item, options);
  if (IsProgram(name)) plat::MakeExecutable(probePath);
  const bool same = plat::GetLastWriteTime(probePath) == plat::GetLastWriteTime(installed) &&
                    plat::GetPermissions(probePath) == plat::GetPermissions(installed) &&
                    plat::GetFileAttributes(probePath) == plat::GetFileAttributes(installed);
  plat::SetReadOnly(probePath, false);
  plat::DeleteFile(probePath);
  return same;
}

// The directories a name lies in, as a manifest lists them ("a/", "a/b/").
void AddParents(const std::string& name, std::vector<ManifestFile>& kept) {
  for (std::size_t slash = name.find('/'); slash != std::string::npos && slash + 1 < name.size();
       slash = name.find('/', slash + 1))
    kept.push_back({plat::Sha256Of(""), 0, name.substr(0, slash + 1)});
}

class Planner {
 public:
  Planner(const zip::TZAOptions& options, InstalledDigests& digests, const ReleaseManifest* manifest,
          std::string probePath)
      : options_(options), digests_(digests), probePath_(std::move(probePath)) {
    if (manifest)
      for (const ManifestFile& file : manifest->files) listed_[file.name] = &file;
    withManifest_ = manifest != nullptr;
  }

  DeltaPlan Run(const zip::TZADirManager& directory, std::int64_t archiveSize) {
    std::int32_t program = -1;
    std::string programName;
    for (std::int32_t i = 0; i < directory.Items.Count() && plan_.fallback.empty(); ++i) {
      const zip::TDirItem& item = directory.Items.ItemPtr(i);
      const std::string name = InstallName(item);
      if (item.Overlaps) {
        plan_.fallback = "entradas do diretório remoto se sobrepõem: " + item.FileName;
      } else if (!name.empty() && IsReservedName(TopLevel(name))) {
        plan_.fallback = "a versão traz o nome reservado " + TopLevel(name);
      } else if (item.IsDirectory() || zip::NamesDirectory(item.FileName)) {
        Directory(item, name);
      } else if (const auto same = Unchanged(item, name); !same) {
        Changed(item);
      } else if (HasEntryMetadata(name, item, options_, probePath_)) {
        Keep(name, *same);
        if (IsProgram(name)) {
          program = i;
          programName = name;
        }
      } else {
        plan_.carried.push_back({i, name, InstalledName(name)});
      }
    }
    if (!plan_.fallback.empty()) return std::move(plan_);
    if (!plan_.NothingChanged() && program >= 0) {
      plan_.carried.push_back({program, programName, InstalledName(programName)});
      std::erase_if(plan_.kept, [&](const ManifestFile& file) { return file.name == programName; });
    }
    plan_.ranges = MergeRanges(std::move(ranges_), kRangeMergeGap);
    for (const ByteRange& range : plan_.ranges) plan_.rangeBytes += range.count;
    if (plan_.rangeBytes > archiveSize / 2)
      plan_.fallback = "mais da metade do arquivo mudou (" + std::to_string(plan_.rangeBytes) + " de " +
                       std::to_string(archiveSize) + " bytes)";
    return std::move(plan_);
  }

 private:
  // A directory the install has stays; one it lacks is made by extracting
  // its entry (which has no data to fetch).
  void Directory(const zip::TDirItem& item, std::string name) {
    if (!name.empty() && name.back() != '/') name += '/';
    if (!name.empty() && plat::DirectoryExists(InInstall(name.substr(0, name.size() - 1)))) {
      plan_.kept.push_back({plat::Sha256Of(""), 0, name});
      AddParents(name, plan_.kept);
    } else {
      plan_.extracted.insert(item.FileName);
    }
  }

  // The installed file's values when its content is the entry's.
  std::optional<FileDigest> Unchanged(const zip::TDirItem& item, const std::string& name) {
    if (name.empty() || (item.CentralDir.Flags & zip::kFlagEncrypted)) return std::nullopt;
    const std::optional<FileDigest> installed = digests_.Of(InstalledName(name));
    if (!installed || installed->size != item.UncompressedSize() || installed->crc32 != item.CentralDir.Crc32)
      return std::nullopt;
    if (withManifest_) {
      const auto listed = listed_.find(name);
      if (listed == listed_.end() || listed->second->sha256 != installed->sha256 ||
          listed->second->size != installed->size)
        return std::nullopt;
    }
    return installed;
  }

  void Keep(const std::string& name, const FileDigest& digest) {
    plan_.kept.push_back({digest.sha256, digest.size, name});
    AddParents(name, plan_.kept);
  }

  // From the local header to where the next entry (or the directory)
  // begins: the header's own name and extra field, the data and a data
  // descriptor after it.
  void Changed(const zip::TDirItem& item) {
    const std::uint64_t start = item.LocalHeaderPosition();
    if (item.ExtentLimit <= start) {
      plan_.fallback = "a entrada " + item.FileName + " não tem extensão válida no arquivo";
      return;
    }
    plan_.extracted.insert(item.FileName);
    ranges_.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(item.ExtentLimit - start)});
  }

  const zip::TZAOptions& options_;
  InstalledDigests& digests_;
  std::string probePath_;
  std::map<std::string, const ManifestFile*> listed_;
  bool withManifest_ = false;
  std::vector<ByteRange> ranges_;
  DeltaPlan plan_;
};

}  // namespace

std::string InstalledName(const std::string& entryName) {
  return IsProgram(entryName) ? std::string(kProgramName) : entryName;
}

DeltaPlan PlanDelta(const zip::TZADirManager& directory, const zip::TZAOptions& options, InstalledDigests& digests,
                    const ReleaseManifest* manifest, const std::string& probePath, std::int64_t archiveSize) {
  return Planner(options, digests, manifest, probePath).Run(directory, archiveSize);
}

std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges, std::int64_t gap) {
  std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.from < b.from; });
  std::vector<ByteRange> merged;
  for (const ByteRange& range : ranges) {
    if (!merged.empty()) {
      ByteRange& last = merged.back();
      const std::int64_t lastEnd = last.from + last.count;
      if (range.from - lastEnd < gap) {
        last.count = std::max(lastEnd, range.from + range.count) - last.from;
        continue;
      }
    }
    merged.push_back(range);
  }
  return merged;
}

}  // namespace app
