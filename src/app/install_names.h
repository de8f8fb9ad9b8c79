// The names the updater works with: in the install (the current directory,
// where Bremtalor.exe lives and is started), in the updater's own directory,
// and in its update area below the install. The updater's own names are its
// own: no release may bring an entry of one of them.
#pragma once

#include <string>

namespace app {

// In the install; relative names use '/' between their components.
constexpr const char* kProgramName = "Bremtalor.exe";
constexpr const char* kBackupName = "Bremtalor.bkp";
constexpr const char* kProgramCommandLine = "Bremtalor.exe";
// In the updater's own directory (the archive's stale copy is looked for in
// the install too).
constexpr const char* kArchiveName = "Bremtalor.zip";
constexpr const char* kUpdaterName = "AtualizarVersaoBremtalor.exe";
constexpr const char* kLogName = "AtualizarVersaoBremtalor.log";
constexpr const char* kOldLogName = "AtualizarVersaoBremtalor.log.1";  // the log's previous part
// A download a run could not finish, and the note of what it is a part of.
constexpr const char* kPartialName = "Bremtalor.zip.parcial";
constexpr const char* kPartialNoteName = "Bremtalor.zip.parcial.nota";

// The update area. "novo" (the staged release), "anterior" (the files the
// commit replaced) and "diario" (the journal) exist only during an update;
// "estado" is kept between runs.
constexpr const char* kUpdateArea = ".atualizacao";
constexpr const char* kStagingDirectory = ".atualizacao/novo";
constexpr const char* kReplacedDirectory = ".atualizacao/anterior";
constexpr const char* kJournalFile = ".atualizacao/diario";
constexpr const char* kStateDirectory = ".atualizacao/estado";
// The release number of the install, recorded at each verified commit, and
// the new record while it is written.
constexpr const char* kVersionFile = ".atualizacao/estado/versao";
constexpr const char* kNewVersionFile = ".atualizacao/estado/versao.nova";
// The CRC-32 and SHA-256 of the installed files, kept between runs.
constexpr const char* kDigestCache = ".atualizacao/estado/somas";
// The byte ranges of a release fetched from the server, while it is staged.
constexpr const char* kRangesFile = ".atualizacao/trechos";
// A file that takes an entry's date and attributes, to compare them with an
// installed file's.
constexpr const char* kMetadataProbe = ".atualizacao/sonda";
// The signed manifest, as downloaded, while it is read.
constexpr const char* kManifestDownload = ".atualizacao/manifesto";
// What a run makes and deletes again in the update area; a run cut off
// leaves them, and the next start deletes them.
constexpr const char* kScratchFiles[] = {kRangesFile, kMetadataProbe, kManifestDownload};

// The path the file functions are given for a name relative to the install.
std::string InInstall(const std::string& relative);
// The path of a file in the updater's own directory.
std::string InProgramDirectory(const std::string& name);

// Names compared as the desktop platform's file system does: letter case
// ignored (ASCII letters).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// Whether a release's top-level entry bears one of the updater's own names:
// the backup, the archive, the log, or the update area.
bool IsReservedName(const std::string& topLevelName);

}  // namespace app
