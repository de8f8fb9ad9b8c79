// Files written below a base directory that never end up outside it. A
// directory below the base is reached one component at a time from the base
// itself, and a symbolic link met on the way or in the place of a file is
// never followed, whatever it points to. Relative paths use '/' between their
// components; an empty, "." or ".." component is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "file_stream.h"

namespace plat {

enum class EntryKind { Missing, File, Directory, Link, Other };

// A directory reached that way, held open while files are put into it.
class TContainedDirectory {
 public:
  // The directory `relative` below `base` (empty: the base itself). With
  // `create` every missing directory is made, the base included. Null when
  // it can't be reached or made, or a component is not a real directory.
  static std::unique_ptr<TContainedDirectory> Open(const std::string& base, const std::string& relative,
                                                   bool create);
  ~TContainedDirectory();
  TContainedDirectory(const TContainedDirectory&) = delete;
  TContainedDirectory& operator=(const TContainedDirectory&) = delete;

  // The directory's path, with its trailing delimiter.
  const std::string& Path() const { return path_; }
  // Whether this is the directory `relative` below `base`, as opened.
  bool Is(const std::string& base, const std::string& relative) const {
    return base == base_ && relative == relative_;
  }
  // What lies at `name` in it; a link is reported, not followed.
  EntryKind KindOf(const std::string& name) const;
  // Deletes a file, or a link itself.
  bool Remove(const std::string& name) const;
  // Creates the file, or empties an existing one, opened for reading and
  // writing and denying other openers; null when that fails or something
  // other than a regular file is in its place.
  std::unique_ptr<TFileStream> CreateFile(const std::string& name) const;
  // Whether the directory lies on a removable drive.
  bool OnRemovableDrive() const;

 private:
  TContainedDirectory(int handle, std::string base, std::string relative, std::string path)
      : handle_(handle), base_(std::move(base)), relative_(std::move(relative)), path_(std::move(path)) {}

  int handle_;
  std::string base_;
  std::string relative_;
  std::string path_;
  mutable std::optional<bool> removable_;
};

}  // namespace plat
