// Files written below a base directory that never end up outside it. A
// directory below the base is reached one component at a time from the base
// itself, and a symbolic link (on Windows any reparse point, such as a
// junction) met on the way or in the place of a file is never followed,
// whatever it points to. Relative paths use '/' between their components; an
// empty, "." or ".." component is refused, and on Windows also a name that
// the system would read otherwise than as written (a device such as "NUL",
// a stream after ':', trailing dots or blanks, '\' or a wildcard).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_stream.h"
#include "files.h"

namespace plat {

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
  // writing (on Windows denying other openers); null when that fails or
  // something other than a regular file is in its place.
  std::unique_ptr<TFileStream> CreateFile(const std::string& name) const;
  // Creates the file only where nothing is at its name, not even a link:
  // what it opens is a new regular file. Null when anything is there or the
  // creation fails.
  std::unique_ptr<TFileStream> CreateNewFile(const std::string& name) const;
  // Whether the directory lies on a removable drive.
  bool OnRemovableDrive() const;

 private:
  // Descriptors, or system handles.
  using Handles = std::vector<std::intptr_t>;
  TContainedDirectory(Handles handles, std::string base, std::string relative, std::string path)
      : handles_(std::move(handles)), base_(std::move(base)), relative_(std::move(relative)), path_(std::move(path)) {}
  std::intptr_t Handle() const { return handles_.back(); }

  // The directory's own last. Where files are reached by path (Windows),
  // before it every directory on the way from the base: held open without
  // leave to delete, none of them can be renamed or replaced meanwhile.
  Handles handles_;
  std::string base_;
  std::string relative_;
  std::string path_;
  mutable std::optional<bool> removable_;
};

}  // namespace plat
