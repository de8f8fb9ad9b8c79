// Writing one item to its file below the base directory: the target name,
// the overwrite decision, the file itself, then its date and attributes.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/contained_files.h"
#include "platform/files.h"
#include "platform/path_delimiters.h"
#include "zip/archiver.h"
#include "zip/contained_name.h"
#include "zip/dir_manager.h"
#include "zip/extracted_metadata.h"
#include "zip/extraction_run.h"
#include "zip/file_dates.h"
#include "zip/names.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// The host system in the high byte of "version made by" whose external
// attributes carry a mode in their high 16 bits.
constexpr std::uint16_t kHostUnix = 3;
constexpr std::uint32_t kModeBits = 07777;
constexpr std::uint32_t kFileTypeBits = 0170000;
constexpr std::uint32_t kSymbolicLinkType = 0120000;
// What a careful extractor never gives a file from an archive unasked:
// set-user-id, set-group-id, and writing by anyone.
constexpr std::uint32_t kUnsafeModeBits = 04000 | 02000 | 0002;

// A file in a directory held open.
struct TargetFile {
  std::shared_ptr<plat::TContainedDirectory> directory;
  std::string name;

  std::string Path() const { return directory->Path() + name; }
  plat::EntryKind Kind() const { return directory->KindOf(name); }
};

// What extraction replaces: a file, or a link in the place of one.
bool TakesTheFilesPlace(plat::EntryKind kind) {
  return kind == plat::EntryKind::File || kind == plat::EntryKind::Link;
}

bool IsReadOnly(const std::string& path) {
  return (plat::GetFileAttributes(path).value_or(0) & plat::faReadOnly) != 0;
}

bool HasUnixMode(std::uint32_t attributes, std::uint16_t versionMadeBy) {
  return (versionMadeBy >> 8) == kHostUnix && (attributes >> 16) != 0;
}

// Attributes set by name: a directory's, or a file not held open.
struct AttributesByName {
  const std::string& path;
  bool SetDosAttributes(std::uint32_t attributes) const { return plat::SetDosAttributes(path, attributes); }
  bool SetPermissions(std::uint32_t mode) const { return plat::SetPermissions(path, mode); }
};

// Permission bits when the item was made on a Unix host and carries them,
// else the desktop platform's attribute bits; `target` is a file held open
// or a directory. A symbolic link's entry was written as a regular file
// holding the link's text: it keeps the mode it was created with (under the
// umask), never the link's 0777.
template <class Target>
void ApplyAttributes(Target& target, std::uint32_t attributes, std::uint16_t versionMadeBy, bool keepModes) {
  const std::uint32_t mode = attributes >> 16;
  if (!HasUnixMode(attributes, versionMadeBy)) {
    target.SetDosAttributes(attributes);
  } else if ((mode & kFileTypeBits) != kSymbolicLinkType) {
    target.SetPermissions(mode & kModeBits & (keepModes ? kModeBits : ~kUnsafeModeBits));
  }
}

}  // namespace

void ApplyExtractedFileMetadata(const std::string& path, const TDirItem& item, const TZAOptions& options) {
  plat::SetLastWriteTime(path, DosDateTimeToFileTime(item.CentralDir.LastModDate, item.CentralDir.LastModTime));
  AttributesByName target{path};
  if (options.SetAttributes)
    ApplyAttributes(target, item.CentralDir.ExternalAttributes, item.CentralDir.VersionMadeBy, options.KeepModes);
}

class TBaseArchiver::ItemExtraction {
 public:
  ItemExtraction(TBaseArchiver& archiver, ExtractionRun& run, std::int32_t index, const std::string& base)
      : archiver_(archiver), run_(run), index_(index), base_(base) {}

  void Run(std::string name) {
    const TDirItem& item = Item();
    std::uint32_t attributes = item.CentralDir.ExternalAttributes;
    archiver_.DoExtractFile(name, attributes, item.Comment);
    const std::optional<ContainedName> contained = ContainName(name, archiver_.Options.CreateDirs);
    if (!contained) archiver_.RaiseError(zeCannotCreateFile, {name});
    const bool createDirs = archiver_.Options.CreateDirs;
    // A directory known only by its attribute has no trailing separator: its
    // whole name is the directory, or it would never be made.
    if (Item().IsDirectory() || NamesDirectory(Item().FileName)) {
      if (!createDirs) return;
      OpenDirectory(contained->Relative(), true);
      // A directory made read-only first would refuse its own contents. The
      // base directory itself ("./") is the user's, not the archive's.
      const bool below = !contained->Relative().empty();
      if (below && archiver_.Options.SetAttributes && HasUnixMode(attributes, Item().CentralDir.VersionMadeBy))
        run_.pendingDirectoryModes.push_back(
            {base_, contained->Relative(), attributes, Item().CentralDir.VersionMadeBy});
      return;
    }
    TargetFile target{FileDirectory(contained->directory, createDirs), contained->file};
    if (!target.directory) archiver_.RaiseError(zeCannotCreateFile, {base_ + contained->Relative()});
    // Where nothing is in its place the file is made at once; only what is
    // already there is looked at and asked about.
    std::unique_ptr<plat::TFileStream> file = target.directory->CreateNewFile(target.name);
    if (!file) {
      plat::EntryKind existing = target.Kind();
      if (TakesTheFilesPlace(existing) && !MayReplace(name, target, existing)) return;
      file = Replace(target, existing);
    }
    Write(target, std::move(file), attributes);
  }

 private:
  std::unique_ptr<plat::TContainedDirectory> OpenDirectory(const std::string& relative, bool create) {
    auto directory = plat::TContainedDirectory::Open(base_, relative, create);
    if (!directory && create) archiver_.RaiseError(zeCannotCreateDirectory, {ShownDirectory(relative)});
    return directory;
  }

  // A directory below the base as the user's system writes it: its own
  // separators, and one at the end.
  std::string ShownDirectory(std::string relative) const {
    std::replace(relative.begin(), relative.end(), '/', plat::kPathDelimiter);
    return plat::IncludeTrailingPathDelimiter(base_ + relative);
  }

  // Files of one directory usually follow each other: its handle is kept.
  std::shared_ptr<plat::TContainedDirectory> FileDirectory(const std::string& relative, bool create) {
    auto& kept = run_.keptDirectory;
    if (!kept || !kept->Is(base_, relative)) kept = OpenDirectory(relative, create);
    return kept;
  }

  const TDirItem& Item() const { return archiver_.DirManager()->Items.ItemPtr(index_); }

  // Whether the existing file may go.
  bool MayReplace(const std::string& name, TargetFile& target, plat::EntryKind& existing) {
    if (!archiver_.Options.ReplaceReadOnly && IsReadOnly(target.Path())) return false;
    const TDirItem& item = Item();
    const std::int32_t stamp = DosStamp(item.CentralDir.LastModDate, item.CentralDir.LastModTime);
    switch (archiver_.Options.OverwriteMode) {
      case omPrompt:
        return ConfirmOverwrite(name, target, existing);
      case omAlways:
        return true;
      case omNever:
        return false;
      case omIfNewer:
        return ExistingStamp(target) < stamp;
      case omIfOlder:
        return ExistingStamp(target) > stamp;
    }
    return false;
  }

  // The prompt, or its handler, may also move the target elsewhere.
  bool ConfirmOverwrite(const std::string& name, TargetFile& target, plat::EntryKind& existing) {
    bool confirm = false;
    std::string path = target.Path();
    archiver_.DoConfirmOverwrite(name, path, confirm);
    if (path != target.Path()) {
      target = TargetAt(path);
      existing = target.Kind();
    }
    return confirm;
  }

  static std::int32_t ExistingStamp(const TargetFile& target) {
    return FileTimeToDosStamp(plat::GetLastWriteTime(target.Path()).value_or(0));
  }

  // Another place chosen by the overwrite prompt; a link there is not
  // followed either.
  TargetFile TargetAt(const std::string& path) {
    TargetFile target{plat::TContainedDirectory::Open(plat::ExtractFilePath(path), {}, false),
                      plat::ExtractFileName(path)};
    if (!target.directory) archiver_.RaiseError(zeCannotCreateFile, {path});
    return target;
  }

  std::unique_ptr<plat::TFileStream> Replace(const TargetFile& target, plat::EntryKind existing) {
    const std::string path = target.Path();
    // A link in the target's place goes itself; what it points to is never touched.
    if (existing == plat::EntryKind::File) plat::SetReadOnly(path, false);
    if (TakesTheFilesPlace(existing)) target.directory->Remove(target.name);
    std::unique_ptr<plat::TFileStream> file = target.directory->CreateFile(target.name);
    if (!file) {
      // The directory may have gone meanwhile: a retry looks for it anew.
      run_.keptDirectory.reset();
      archiver_.RaiseError(zeCannotCreateFile, {path});
    }
    return file;
  }

  void Write(const TargetFile& target, std::unique_ptr<plat::TFileStream> file, std::uint32_t attributes) {
    try {
      archiver_.DecodeItem(index_, *file, run_);
    } catch (...) {
      Finish(target, std::move(file), attributes, true);
      throw;
    }
    Finish(target, std::move(file), attributes, false);
  }

  void Finish(const TargetFile& target, std::unique_ptr<plat::TFileStream> file, std::uint32_t attributes,
              bool failed) {
    const TDirItem& item = Item();
    file->SetLastWriteTime(DosDateTimeToFileTime(item.CentralDir.LastModDate, item.CentralDir.LastModTime));
    if (archiver_.Options.FlushBuffers && target.directory->OnRemovableDrive()) file->FlushBuffers();
    const bool keep = !(run_.CurrentItemSkipped() || run_.Cancelled() || failed);
    // Through the open file: its name is not looked up again.
    if (keep && archiver_.Options.SetAttributes)
      ApplyAttributes(*file, attributes, item.CentralDir.VersionMadeBy, archiver_.Options.KeepModes);
    file.reset();
    if (!keep) target.directory->Remove(target.name);
  }

  TBaseArchiver& archiver_;
  ExtractionRun& run_;
  std::int32_t index_;
  std::string base_;
};

void TBaseArchiver::ExtractItem(ExtractionRun& run, std::int32_t index, std::string name, const std::string& base) {
  ItemExtraction(*this, run, index, base).Run(std::move(name));
}

// Deepest first: a directory's mode comes after those of the directories
// inside it. One no longer there, or turned into something else, is left.
void TBaseArchiver::ApplyDirectoryModes(ExtractionRun& run) {
  std::vector<PendingDirectoryMode> pending;
  pending.swap(run.pendingDirectoryModes);
  std::sort(pending.begin(), pending.end(), [](const PendingDirectoryMode& a, const PendingDirectoryMode& b) {
    return a.base + a.relative > b.base + b.relative;
  });
  for (const PendingDirectoryMode& p : pending) {
    const auto directory = plat::TContainedDirectory::Open(p.base, p.relative, false);
    if (!directory) continue;
    AttributesByName target{directory->Path()};
    ApplyAttributes(target, p.attributes, p.versionMadeBy, Options.KeepModes);
  }
}

}  // namespace zip
