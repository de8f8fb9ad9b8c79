// A seam in the platform's file operations for crash tests, in the manner of
// a crashing file-system layer. Only test programs are built with it
// (PLATFORM_FILE_SEAM defined, and a seam of their own linked in): each
// operation that changes the file system is announced before it starts and
// reported when it is done, so that the test can end the process right after
// the k-th one, or first take back what a power cut would lose. The shipped
// program has no seam: there an operation is just run.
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
// The test program's seam.
void FileOperationStarting(FileOperation operation, const std::string& path, const std::string& target);
void FileOperationDone(FileOperation operation, const std::string& path, const std::string& target, bool succeeded);
#endif

// Runs `step` (which says whether it succeeded) as the operation on `path`
// (and `target`, for a rename).
template <class Step>
bool AnnouncedFileOperation([[maybe_unused]] FileOperation operation, [[maybe_unused]] const std::string& path,
                            [[maybe_unused]] const std::string& target, Step step) {
#ifdef PLATFORM_FILE_SEAM
  FileOperationStarting(operation, path, target);
  const bool succeeded = step();
  FileOperationDone(operation, path, target, succeeded);
  return succeeded;
#else
  return step();
#endif
}

}  // namespace plat
