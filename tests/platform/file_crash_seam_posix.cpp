// The crash tests' end of the platform's file seam (platform/file_seam.h),
// linked only into test programs built with the seam. It counts the file
// operations and, right after the one numbered by FILE_SEAM_CRASH_AT, ends
// the process the way a crash does: at once (SIGKILL; what was written
// stays), or with FILE_SEAM_POWER_CUT=1 as a power cut does, first taking
// back what was never pushed to the disk:
//   - a file's data and permissions since its last sync (the file is cut
//     back to the size it had then, and gets its mode back);
//   - a name made, moved or deleted in a directory since that directory's
//     last sync (a move needs both directories synced).
// Deleted files are kept as hard links in FILE_SEAM_SHADOW (a directory on
// the same file system) so that their deletion can be taken back.
// FILE_SEAM_COUNT names a file that gets the number of operations when the
// program ends normally.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_seam.h"
#include "platform/files.h"

namespace plat {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// An absolute path without ".", ".." or repeated separators.
std::string Normal(const std::string& path) {
  std::string full = path.empty() || path[0] != '/' ? CurrentDirectory() + "/" + path : path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    const std::size_t slash = full.find('/', start);
    const std::string part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string Parent(const std::string& normal) {
  const std::size_t slash = normal.rfind('/');
  return slash == 0 ? "/" : normal.substr(0, slash);
}

std::optional<struct stat> Stat(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool Exists(const std::string& path) { return Stat(path).has_value(); }

int RemoveOne(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

// A change of a name that is lost unless its directories are synced after it.
struct NameChange {
  FileOperation operation;
  std::string path;
  std::string target;
  std::string shadow;
  std::set<std::string> unsyncedDirectories;
};

// What is on the disk of one file's data: its size and mode then.
struct SyncedData {
  off_t size;
  mode_t mode;
  std::string path;  // where the file is now
  bool dirty = false;
};

class CrashSeam {
 public:
  CrashSeam()
      : crashAt_(std::atol(Environment("FILE_SEAM_CRASH_AT").c_str())),
        powerCut_(Environment("FILE_SEAM_POWER_CUT") == "1"),
        countFile_(Environment("FILE_SEAM_COUNT")),
        shadow_(Environment("FILE_SEAM_SHADOW")) {}

  ~CrashSeam() {
    if (countFile_.empty()) return;
    std::ofstream out(countFile_);
    out << count_ << "\n";
  }

  void Starting(FileOperation operation, const std::string& rawPath) {
    if (!powerCut_) return;
    const std::string path = Normal(rawPath);
    createdNew_ = !Exists(path);
    switch (operation) {
      case FileOperation::CreateFile:
      case FileOperation::WriteFile:
      case FileOperation::SetMetadata:
        Track(path);
        break;
      case FileOperation::DeleteFile:
        KeepForUndo(path);
        break;
      default:
        break;
    }
  }

  void Done(FileOperation operation, const std::string& rawPath, const std::string& rawTarget, bool succeeded) {
    ++count_;
    if (powerCut_ && succeeded) Record(operation, Normal(rawPath), rawTarget.empty() ? "" : Normal(rawTarget));
    if (count_ != crashAt_) return;
    if (powerCut_) TakeBackWhatWasNotSynced();
    ::kill(::getpid(), SIGKILL);
  }

 private:
  void Track(const std::string& path) {
    const auto info = Stat(path);
    if (!info) return;  // made by this operation: tracked when it is done
    if (data_.find(info->st_ino) == data_.end()) data_[info->st_ino] = {info->st_size, info->st_mode & 07777, path};
  }

  void KeepForUndo(const std::string& path) {
    if (shadow_.empty() || !Exists(path)) return;
    pendingShadow_ = shadow_ + "/" + std::to_string(++shadowCount_);
    if (::link(path.c_str(), pendingShadow_.c_str()) != 0) pendingShadow_.clear();
  }

  void Record(FileOperation operation, const std::string& path, const std::string& target) {
    switch (operation) {
      case FileOperation::CreateFile:
        if (const auto info = Stat(path)) {
          if (createdNew_) {
            data_[info->st_ino] = {0, info->st_mode & 07777, path, true};
            names_.push_back({operation, path, {}, {}, {Parent(path)}});
          } else {
            data_[info->st_ino].dirty = true;
          }
        }
        break;
      case FileOperation::WriteFile:
      case FileOperation::SetMetadata:
        if (const auto info = Stat(path)) data_[info->st_ino].dirty = true;
        break;
      case FileOperation::SyncFile:
        if (const auto info = Stat(path)) data_[info->st_ino] = {info->st_size, info->st_mode & 07777, path, false};
        break;
      case FileOperation::SyncDirectory:
        for (auto change = names_.begin(); change != names_.end();) {
          change->unsyncedDirectories.erase(path);
          change = change->unsyncedDirectories.empty() ? names_.erase(change) : std::next(change);
        }
        break;
      case FileOperation::Rename:
        if (const auto info = Stat(target)) {
          if (auto file = data_.find(info->st_ino); file != data_.end()) file->second.path = target;
        }
        names_.push_back({operation, path, target, {}, {Parent(path), Parent(target)}});
        break;
      case FileOperation::DeleteFile:
        names_.push_back({operation, path, {}, pendingShadow_, {Parent(path)}});
        pendingShadow_.clear();
        break;
      case FileOperation::MakeDirectory:
      case FileOperation::DeleteDirectory:
        names_.push_back({operation, path, {}, {}, {Parent(path)}});
        break;
    }
  }

  void TakeBackWhatWasNotSynced() {
    for (const auto& [inode, file] : data_) {
      const auto info = Stat(file.path);
      if (!file.dirty || !info || info->st_ino != inode) continue;
      if (::truncate(file.path.c_str(), file.size) != 0) std::perror(file.path.c_str());
      ::chmod(file.path.c_str(), file.mode);
    }
    for (auto change = names_.rbegin(); change != names_.rend(); ++change) TakeBack(*change);
  }

  static void TakeBack(const NameChange& change) {
    switch (change.operation) {
      case FileOperation::CreateFile:
        ::unlink(change.path.c_str());
        break;
      case FileOperation::Rename:
        if (Exists(change.target) && !Exists(change.path)) ::rename(change.target.c_str(), change.path.c_str());
        break;
      case FileOperation::DeleteFile:
        if (!change.shadow.empty() && !Exists(change.path)) ::link(change.shadow.c_str(), change.path.c_str());
        break;
      case FileOperation::MakeDirectory:
        ::nftw(change.path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        break;
      case FileOperation::DeleteDirectory:
        ::mkdir(change.path.c_str(), 0777);
        break;
      default:
        break;
    }
  }

  const long crashAt_;
  const bool powerCut_;
  const std::string countFile_;
  const std::string shadow_;
  long count_ = 0;
  bool createdNew_ = false;
  std::string pendingShadow_;
  int shadowCount_ = 0;
  std::map<ino_t, SyncedData> data_;
  std::vector<NameChange> names_;
};

CrashSeam& Seam() {
  static CrashSeam seam;
  return seam;
}

}  // namespace

void FileOperationStarting(FileOperation operation, const std::string& path, const std::string& /*target*/) {
  Seam().Starting(operation, path);
}

void FileOperationDone(FileOperation operation, const std::string& path, const std::string& target, bool succeeded) {
  Seam().Done(operation, path, target, succeeded);
}

}  // namespace plat
