// File operations that an update relies on to survive a crash or a power
// cut: pushing a file's or a directory's changes to the disk, appending a
// record that is on the disk when the call returns, moves that never replace
// and say when another program holds the file, and walking or removing a
// tree without ever following a link.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace plat {

// The file's contents and size are on the disk when this returns true.
bool SyncFile(const std::string& path);
// The names made, moved or deleted in the directory are on the disk. On
// Windows moves are written through by MoveDurably itself and this is true.
bool SyncDirectory(const std::string& path);
// Appends `bytes` to the file (made when missing, with its name synced into
// its directory) and returns once they are on the disk.
bool AppendDurably(const std::string& path, const std::string& bytes);

enum class MoveResult {
  Moved,
  InUse,   // another program holds the file (Windows: a sharing violation)
  Failed,  // anything else, an existing target included: nothing is replaced
};
// Renames a file or directory within one file system; written through to
// the disk on Windows (on POSIX SyncDirectory of both directories does it).
MoveResult MoveDurably(const std::string& from, const std::string& to);

// Deletes an empty directory.
bool DeleteEmptyDirectory(const std::string& path);
// Deletes a directory and everything below it; links are deleted, never
// followed. True when nothing is left.
bool DeleteTree(const std::string& path);

struct DirectoryEntry {
  std::string name;
  EntryKind kind;
};
// The entries of a directory, sorted by name, without "." and "..".
std::vector<DirectoryEntry> ListDirectory(const std::string& path);
// The names in a directory, without "." and "..", in the system's order.
std::vector<std::string> DirectoryNames(const std::string& path);

// Lets a file be run: on POSIX the execute bit joins each read bit it has;
// Windows runs any program file and this only checks it is there.
bool MakeExecutable(const std::string& path);

}  // namespace plat
