// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// Owns one uniquely named directory under the system temporary directory for as long as the object
// lives. Copying is deleted so that only one object ever removes the directory.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bremtalor-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the directory. That
    // is why the pattern is built in a writable std::string and passed through its non-const
    // data().
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // Owner permissions are restored before removal so that a directory a test made unwritable can
    // still be emptied. Errors are collected into a code and dropped because a destructor must not
    // throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The file is created or truncated in binary mode, so the bytes go in unchanged. The full path
  // is returned for later reads.
  std::string Write(const std::string& name, const std::string& contents) const {
    const std::string file = *this / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file;
  }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
