// Files that must not replace anything and may hold a secret: a key pair's
// files, made once.
#pragma once

#include <string>

namespace plat {

enum class NewFileResult { Written, Exists, Failed };
// Creates `path` with `bytes`, failing when any entry of that name exists.
// `ownerOnly`: on POSIX readable and writable by its owner alone (0600) from
// its creation on; Windows gives a new file the directory's inherited access.
NewFileResult WriteNewFile(const std::string& path, const std::string& bytes, bool ownerOnly);

}  // namespace plat
