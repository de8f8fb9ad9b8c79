// The arguments of zatool's x and t commands.
#pragma once

#include <optional>
#include <string>

#include "commands.h"
#include "zip/za_types.h"

namespace zatool {

struct ExtractOptions {
  std::string archive;
  std::string destination;  // empty: the current directory
  std::optional<std::string> password;
  std::string mask = "*.*";
  std::string exclusion;
  zip::TZAOverwriteMode overwrite = zip::omPrompt;
  // Stored names without the UTF-8 flag are taken as OEM text and converted;
  // by default their bytes are kept as they are.
  bool oemNames = false;
};

enum class Accepts { kExtraction, kTestOnly };

// Empty when the arguments don't fit; what is wrong, and the usage, are on
// stderr then.
std::optional<ExtractOptions> ParseExtractOptions(const Arguments& args, Accepts accepts);

}  // namespace zatool
