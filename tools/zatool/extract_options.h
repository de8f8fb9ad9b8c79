// The arguments of zatool's x and t commands.
#pragma once

#include <optional>
#include <string>

#include "commands.h"
#include "open_archive.h"
#include "zip/za_types.h"

namespace zatool {

struct ExtractOptions {
  std::string archive;
  std::string destination;  // empty: the current directory
  std::optional<std::string> password;
  std::string mask = "*.*";
  std::string exclusion;
  zip::TZAOverwriteMode overwrite = zip::omPrompt;
  NameCoding names = NameCoding::kByHost;
  bool keepModes = false;
};

enum class Accepts { kExtraction, kTestOnly };

// Empty when the arguments don't fit; what is wrong, and the usage, are on
// stderr then.
std::optional<ExtractOptions> ParseExtractOptions(const Arguments& args, Accepts accepts);

}  // namespace zatool
