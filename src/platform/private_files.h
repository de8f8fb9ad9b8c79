// Files that must not replace anything and may hold a secret: a key pair's
// files, made once.
#pragma once

#include <string>

namespace plat {

enum class NewFileResult { Written, Exists, Failed };
// Creates `path` with `bytes`, failing when any entry of that name exists.
// `ownerOnly`: readable and writable by its owner alone from its creation
// on: mode 0600 on POSIX; on Windows a protected access list (nothing
// inherited from the folder) that lets the current user alone in.
NewFileResult WriteNewFile(const std::string& path, const std::string& bytes, bool ownerOnly);

}  // namespace plat
