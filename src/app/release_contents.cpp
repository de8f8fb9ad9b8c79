/*
 * Describes a release from the real thing and compares such a description with a manifest's list.
 * DescribeArchive hashes the whole archive and the bytes from its central directory to the end. It
 * then extracts the archive into a work directory that must not exist yet, and turns that tree
 * into sorted entries with DescribeTree. The work directory is deleted whether or not extraction
 * succeeded. CompareContents matches extracted entries against listed ones by name and returns the
 * first mismatch in words.
 */
#include "app/release_contents.h"

#include <algorithm>
#include <map>

#include "app/release_archiver.h"
#include "platform/byte_text.h"
#include "platform/durable_files.h"
#include "platform/file_stream.h"

namespace app {

namespace {

// Depth-first. Each directory is recorded before its contents, with its name ending in "/", size 0
// and the hash of no bytes, as a manifest line describes it. Any entry that is neither a file nor
// a directory aborts the whole walk.
void Walk(const std::string& root, const std::string& relative, std::vector<ManifestFile>& found) {
  // An empty `relative` means the root itself, so no "/" is appended to it.
  const std::string directory = relative.empty() ? root : root + "/" + relative;
  for (const plat::DirectoryEntry& entry : plat::ListDirectory(directory)) {
    const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string path = root + "/" + name;
    if (entry.kind == plat::EntryKind::Directory) {
      found.push_back({plat::Sha256Of(""), 0, name + "/"});
      Walk(root, name, found);
    } else if (entry.kind == plat::EntryKind::File) {
      found.push_back({plat::Sha256OfFile(path), static_cast<std::uint64_t>(plat::FileSize(path)), name});
    } else {
      throw EManifestError("a extração trouxe algo que não é arquivo nem diretório: " + name);
    }
  }
}

std::string Describe(const ManifestFile& file) {
  // Only the first 16 hex digits (8 bytes) of the hash are shown, enough to tell two contents
  // apart in a message.
  return file.name + " (" + std::to_string(file.size) + " bytes, " + plat::HexOf(file.sha256).substr(0, 16) + "...)";
}

}  // namespace

std::vector<ManifestFile> DescribeTree(const std::string& root) {
  std::vector<ManifestFile> found;
  Walk(root, "", found);
  // Sorted by name, so the result does not depend on the order in which the directory listing
  // returns entries.
  std::sort(found.begin(), found.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.name < b.name; });
  return found;
}

std::int64_t CentralDirectoryStart(const zip::TZADirManager& directory) {
  // The Zip64 end record's offset is used when the archive has one, and the plain end record's
  // otherwise; StubOffset is then added to either.
  const std::int64_t offset = directory.IsZip64 ? static_cast<std::int64_t>(directory.Zip64EndRecord.DirectoryOffset)
                                                : static_cast<std::int64_t>(directory.EndRecord.DirectoryOffset);
  return offset + directory.StubOffset;
}

plat::Sha256Digest DigestFrom(const std::string& path, std::int64_t start) {
  plat::TSha256 hash;
  plat::HashFile(hash, path, start);
  return hash.Final();
}

plat::Sha256Digest DigestFrom(plat::TStream& stream, std::int64_t start) {
  plat::TSha256 hash;
  plat::HashStream(hash, stream, start);
  return hash.Final();
}

ReleaseManifest DescribeArchive(const std::string& archivePath, const std::string& workDirectory) {
  // Checked first, so the DeleteTree at the end can never remove something that existed before
  // this call.
  if (plat::KindOfEntry(workDirectory) != plat::EntryKind::Missing)
    throw EManifestError(workDirectory + " já existe: apague-o antes");
  ReleaseManifest manifest;
  manifest.archive = plat::ExtractFileName(archivePath);
  manifest.size = static_cast<std::uint64_t>(plat::FileSize(archivePath));
  manifest.sha256 = plat::Sha256OfFile(archivePath);
  TReleaseArchiver archiver(nullptr);
  // Errors are collected here instead of propagating, so Close and DeleteTree below run on every
  // path.
  std::string failure;
  try {
    archiver.FileName = archivePath;
    archiver.Open();
    if (archiver.DirManager()->Recovered) throw EManifestError("o arquivo não tem diretório central");
    manifest.directory = DigestFrom(archivePath, CentralDirectoryStart(*archiver.DirManager()));
    plat::ForceDirectories(workDirectory);
    archiver.BaseDir = workDirectory;
    archiver.ExtractByMask(kExtractMask, kExtractAttributes, "");
    // Extraction can report a failure without throwing; it is picked up here.
    failure = archiver.Failure();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  archiver.Close();
  if (failure.empty()) {
    try {
      manifest.files = DescribeTree(workDirectory);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  plat::DeleteTree(workDirectory);
  if (!failure.empty()) throw EManifestError(archivePath + ": " + failure);
  return manifest;
}

std::string CompareContents(const std::vector<ManifestFile>& listed, const std::vector<ManifestFile>& found) {
  // Duplicate listed names collapse to the last one. Each match is erased, so a name extracted
  // twice is reported the second time as not listed.
  std::map<std::string, const ManifestFile*> expected;
  for (const ManifestFile& file : listed) expected[file.name] = &file;
  for (const ManifestFile& file : found) {
    const auto it = expected.find(file.name);
    if (it == expected.end()) return "a extração trouxe " + file.name + ", que o manifesto não lista";
    if (!(*it->second == file))
      return "o conteúdo de " + file.name + " difere do manifesto: " + Describe(file) + " em vez de " +
             Describe(*it->second);
    expected.erase(it);
  }
  // std::map is ordered, so the missing name reported is the alphabetically first one.
  if (!expected.empty()) return "o manifesto lista " + expected.begin()->first + ", que a extração não trouxe";
  return {};
}

}  // namespace app
