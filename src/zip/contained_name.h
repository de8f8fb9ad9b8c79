// Where an item's name puts it below the base directory of an extraction.
// With directories, names that would leave the base are refused: absolute ones (a leading
// separator, a drive such as "C:", a share "\\server\share"), any name with
// a ':' or two separators in a row (the desktop platform reads those as
// complete paths), and names whose ".." components climb above the base.
#pragma once

#include <optional>
#include <string>

namespace zip {

struct ContainedName {
  std::string directory;  // '/' between components; empty for the base itself
  std::string file;       // empty for a directory item

  // The path below the base, '/' between components.
  std::string Relative() const;
};

// `name` in the archive's own form ('\' separators; '/' is taken as one
// too). Without `createDirs` only its last component is kept (the text after
// the last separator or ':'), which stays in the base whatever came before
// it, so no name is refused then.
std::optional<ContainedName> ContainName(const std::string& name, bool createDirs);

}  // namespace zip
