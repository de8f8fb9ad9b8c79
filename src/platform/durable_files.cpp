// What the platforms share of the durable file operations: appending on top
// of file streams, walking and removing a tree on top of each one's own
// listing and deleting.
#include "platform/durable_files.h"

#include <algorithm>

#include "platform/file_stream.h"

namespace plat {

bool AppendDurably(const std::string& path, const std::string& bytes) {
  const bool existed = KindOfEntry(path) != EntryKind::Missing;
  try {
    TFileStream file(path, existed ? fmOpenWrite | fmShareDenyWrite : fmCreate);
    file.Seek(0, SeekOrigin::End);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    if (!file.FlushBuffers()) return false;
  } catch (const EStreamError&) {
    return false;
  }
  // A new file's name must reach the disk too, or the record is lost with it.
  return existed || SyncDirectory(ExtractFilePath(path).empty() ? "." : ExtractFilePath(path));
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  const std::string prefix = IncludeTrailingPathDelimiter(path.empty() ? "." : path);
  for (std::string& name : DirectoryNames(path)) {
    const EntryKind kind = KindOfEntry(prefix + name);
    entries.push_back({std::move(name), kind});
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

bool DeleteTree(const std::string& path) {
  switch (KindOfEntry(path)) {
    case EntryKind::Missing:
      return true;
    case EntryKind::Directory:
      break;
    case EntryKind::Link:
      // The link goes; what it points to is never touched. On Windows a
      // directory junction goes the way a directory does.
      return DeleteFile(path) || DeleteEmptyDirectory(path);
    default:
      // Windows refuses to delete a read-only file.
      SetReadOnly(path, false);
      return DeleteFile(path);
  }
  bool all = true;
  for (const DirectoryEntry& entry : ListDirectory(path))
    all = DeleteTree(IncludeTrailingPathDelimiter(path) + entry.name) && all;
  return DeleteEmptyDirectory(path) && all;
}

}  // namespace plat
