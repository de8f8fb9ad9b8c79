// What a manifest says of a release's contents, taken from the real thing:
// the files and directories an extraction made, and the archive's central
// directory. The maker's tool writes these into the manifest; the updater
// compares them with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/release_manifest.h"
#include "zip/dir_manager.h"

namespace app {

// Every file and directory below `root`, sorted by name, as manifest lines
// describe them. Throws EManifestError for anything else there (a link).
std::vector<ManifestFile> DescribeTree(const std::string& root);

// Where the central directory of the open archive starts.
std::int64_t CentralDirectoryStart(const zip::TZADirManager& directory);
// SHA-256 of the file's or the stream's bytes from `start` to its end.
plat::Sha256Digest DigestFrom(const std::string& path, std::int64_t start);
plat::Sha256Digest DigestFrom(plat::TStream& stream, std::int64_t start);

// The manifest's description of an archive (all but version and expiry):
// its size, hashes, and every name it extracts to, extracted with the
// updater's own archiver into `workDirectory` (which must not exist; it is
// deleted again). Throws EManifestError when the archive cannot be read
// whole.
ReleaseManifest DescribeArchive(const std::string& archivePath, const std::string& workDirectory);

// The first difference between what the manifest lists and what was
// extracted, in words; empty when they are the same.
std::string CompareContents(const std::vector<ManifestFile>& listed, const std::vector<ManifestFile>& found);

}  // namespace app
