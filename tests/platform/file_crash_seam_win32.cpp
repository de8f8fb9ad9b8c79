// The crash tests' end of the platform's file seam (platform/file_seam.h) on
// Windows: it counts the file operations and, right after the one numbered
// by FILE_SEAM_CRASH_AT, ends the process at once with TerminateProcess
// (exit code 137), nothing flushed by the program itself. A power cut is not
// imitated here: the durability logic is the same code as on POSIX, where the
// power-cut runs test it (and Wine does not honour write-through anyway).
// FILE_SEAM_COUNT names a file that gets the number of operations when the
// program ends normally.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_seam.h"

namespace plat {

namespace {

constexpr UINT kCrashExitCode = 137;

class CrashSeam {
 public:
  CrashSeam() {
    const char* at = std::getenv("FILE_SEAM_CRASH_AT");
    const char* count = std::getenv("FILE_SEAM_COUNT");
    crashAt_ = at ? std::atol(at) : 0;
    countFile_ = count ? count : "";
  }
  ~CrashSeam() {
    if (countFile_.empty()) return;
    std::ofstream out(countFile_);
    out << count_ << "\n";
  }
  void Done() {
    if (++count_ == crashAt_) TerminateProcess(GetCurrentProcess(), kCrashExitCode);
  }

 private:
  long crashAt_ = 0;
  long count_ = 0;
  std::string countFile_;
};

CrashSeam& Seam() {
  static CrashSeam seam;
  return seam;
}

}  // namespace

void FileOperationStarting(FileOperation, const std::string&, const std::string&) {}

void FileOperationDone(FileOperation, const std::string&, const std::string&, bool) {
  const DWORD error = GetLastError();  // callers may still look at it
  Seam().Done();
  SetLastError(error);
}

}  // namespace plat
