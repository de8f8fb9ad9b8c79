// Files written below a base directory that never end up outside it. A path
// below the base is walked one directory at a time from the base itself, and
// a symbolic link met on the way or in the place of the file is never
// followed, whatever it points to. Relative paths use '/' between their
// components; an empty, "." or ".." component is refused.
#pragma once

#include <memory>
#include <string>

#include "file_stream.h"

namespace plat {

enum class EntryKind { Missing, File, Directory, Link, Other };

// What lies at `relative` below `base`. A symbolic link at the end, or one
// in the place of a directory on the way, is reported as Link.
EntryKind EntryKindBeneath(const std::string& base, const std::string& relative);

// Creates every missing directory of `relative` below `base`; false when one
// can't be made, or a component is not a real directory.
bool ForceDirectoriesBeneath(const std::string& base, const std::string& relative);

// Creates the file, or empties an existing one, opened for reading and
// writing and denying other openers; null when that fails.
std::unique_ptr<TFileStream> CreateFileBeneath(const std::string& base, const std::string& relative);

}  // namespace plat
