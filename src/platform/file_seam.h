// A seam in the platform's file operations for crash tests, in the manner of
// a crashing file-system layer. Only test programs are built with it
// (PLATFORM_FILE_SEAM defined, and a seam of their own linked in): each
// operation that changes the file system is announced before it starts and
// reported when it is done, so that the test can end the process right after
// the k-th one, or first take back what a power cut would lose. In the
// shipped program the two macros are empty.
#pragma once

#include <string>

namespace plat {

enum class FileOperation {
  CreateFile,       // a new file, or an existing one emptied
  WriteFile,        // bytes written, or the size changed
  SyncFile,         // a file's contents pushed to the disk
  SyncDirectory,    // a directory's names pushed to the disk
  Rename,           // path -> target
  DeleteFile,
  MakeDirectory,
  DeleteDirectory,
  SetMetadata,      // times, permissions, attributes
};

#ifdef PLATFORM_FILE_SEAM
void FileOperationStarting(FileOperation operation, const std::string& path, const std::string& target);
void FileOperationDone(FileOperation operation, const std::string& path, const std::string& target, bool succeeded);
#define PLAT_FILE_OPERATION_STARTING(operation, path, target) ::plat::FileOperationStarting(operation, path, target)
#define PLAT_FILE_OPERATION_DONE(operation, path, target, succeeded) \
  ::plat::FileOperationDone(operation, path, target, succeeded)
#else
// Named only in an unevaluated operand: nothing is computed.
#define PLAT_FILE_OPERATION_STARTING(operation, path, target) ((void)sizeof((operation), (path), (target)))
#define PLAT_FILE_OPERATION_DONE(operation, path, target, succeeded) \
  ((void)sizeof((operation), (path), (target), (succeeded)))
#endif

}  // namespace plat
