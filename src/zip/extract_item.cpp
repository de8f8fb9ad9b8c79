// Writing one item to its file below the base directory: the target name,
// the overwrite decision, the file itself, then its date and attributes.
#include <memory>

#include "platform/contained_files.h"
#include "platform/files.h"
#include "zip/archiver.h"
#include "zip/contained_name.h"
#include "zip/dir_manager.h"
#include "zip/file_dates.h"
#include "zip/za_messages.h"

namespace zip {

namespace {

// The host system in the high byte of "version made by" whose external
// attributes carry a mode in their high 16 bits.
constexpr std::uint16_t kHostUnix = 3;
constexpr std::uint32_t kPermissionBits = 0777;

// A file named by a directory and a path below it.
struct TargetFile {
  std::string base;      // with its trailing delimiter
  std::string relative;  // '/' between components

  std::string Path() const { return base + relative; }
  plat::EntryKind Kind() const { return plat::EntryKindBeneath(base, relative); }
  bool ExistsAsFile() const {
    const plat::EntryKind kind = Kind();
    return kind == plat::EntryKind::File || kind == plat::EntryKind::Link;
  }
};

TargetFile TargetAtPath(const std::string& path) { return {plat::ExtractFilePath(path), plat::ExtractFileName(path)}; }

bool IsReadOnly(const std::string& path) {
  return (plat::GetFileAttributes(path).value_or(0) & plat::faReadOnly) != 0;
}

// Permission bits when the item was made on a Unix host and carries them
// (never the set-id bits), else the read-only bit.
void ApplyAttributes(const std::string& path, std::uint32_t attributes, std::uint16_t versionMadeBy) {
  const std::uint32_t mode = attributes >> 16;
  if ((versionMadeBy >> 8) == kHostUnix && mode != 0)
    plat::SetPermissions(path, mode & kPermissionBits);
  else if (attributes & plat::faReadOnly)
    plat::SetReadOnly(path, true);
}

}  // namespace

class TBaseArchiver::ItemExtraction {
 public:
  ItemExtraction(TBaseArchiver& archiver, std::int32_t index, const std::string& base)
      : archiver_(archiver), index_(index), base_(base) {}

  void Run(std::string name) {
    const TDirItem& item = Item();
    std::uint32_t attributes = item.CentralDir.ExternalAttributes;
    archiver_.DoExtractFile(name, attributes, item.Comment);
    const std::optional<ContainedName> contained = ContainName(name, archiver_.Options.CreateDirs);
    if (!contained) archiver_.RaiseError(zeCannotCreateFile, {name});
    // A directory known only by its attribute has no trailing separator: its
    // whole name is the directory, or it would never be made.
    const bool directory = Item().IsDirectory() || IsDirectoryName(Item().FileName);
    const std::string directories = directory ? contained->Relative() : contained->directory;
    if (archiver_.Options.CreateDirs && !plat::ForceDirectoriesBeneath(base_, directories))
      archiver_.RaiseError(zeCannotCreateDirectory, {base_ + directories});
    if (directory) return;
    TargetFile target{base_, contained->Relative()};
    if (target.ExistsAsFile() && !MayReplace(name, target)) return;
    Write(target, attributes);
  }

 private:
  const TDirItem& Item() const { return archiver_.DirManager()->Items.ItemPtr(index_); }

  static bool IsDirectoryName(const std::string& storedName) {
    return !storedName.empty() && storedName.back() == '/';
  }

  // Whether the existing file may go; the overwrite prompt may move the
  // target elsewhere.
  bool MayReplace(const std::string& name, TargetFile& target) {
    if (!archiver_.Options.ReplaceReadOnly && IsReadOnly(target.Path())) return false;
    const TDirItem& item = Item();
    const std::int32_t stamp = DosStamp(item.CentralDir.LastModDate, item.CentralDir.LastModTime);
    switch (archiver_.Options.OverwriteMode) {
      case omPrompt: {
        bool confirm = false;
        std::string path = target.Path();
        archiver_.DoConfirmOverwrite(name, path, confirm);
        if (path != target.Path()) target = TargetAtPath(path);
        return confirm;
      }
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

  static std::int32_t ExistingStamp(const TargetFile& target) {
    return FileTimeToDosStamp(plat::GetLastWriteTime(target.Path()).value_or(0));
  }

  void Write(const TargetFile& target, std::uint32_t attributes) {
    const std::string path = target.Path();
    // A link in the target's place goes itself; what it points to is never touched.
    if (target.Kind() == plat::EntryKind::File) plat::SetReadOnly(path, false);
    if (target.ExistsAsFile()) plat::DeleteFile(path);
    std::unique_ptr<plat::TFileStream> file = plat::CreateFileBeneath(target.base, target.relative);
    if (!file) archiver_.RaiseError(zeCannotCreateFile, {path});
    try {
      archiver_.DecodeItem(index_, *file);
    } catch (...) {
      Finish(std::move(file), path, attributes, true);
      throw;
    }
    Finish(std::move(file), path, attributes, false);
  }

  void Finish(std::unique_ptr<plat::TFileStream> file, const std::string& path, std::uint32_t attributes,
              bool failed) {
    const TDirItem& item = Item();
    plat::SetLastWriteTime(path, DosDateTimeToFileTime(item.CentralDir.LastModDate, item.CentralDir.LastModTime));
    if (archiver_.Options.FlushBuffers && plat::IsRemovableDrive(path)) file->FlushBuffers();
    file.reset();
    if (archiver_.skipCurrentItem || archiver_.cancelRequested || failed)
      plat::DeleteFile(path);
    else if (archiver_.Options.SetAttributes)
      ApplyAttributes(path, attributes, item.CentralDir.VersionMadeBy);
  }

  TBaseArchiver& archiver_;
  std::int32_t index_;
  std::string base_;
};

void TBaseArchiver::ExtractItem(std::int32_t index, std::string name, const std::string& base) {
  ItemExtraction(*this, index, base).Run(std::move(name));
}

}  // namespace zip
