#include "extract_options.h"

#include <cstdio>
#include <utility>

namespace zatool {

namespace {

constexpr std::pair<const char*, zip::TZAOverwriteMode> kOverwriteModes[] = {
    {"always", zip::omAlways}, {"never", zip::omNever}, {"prompt", zip::omPrompt},
    {"newer", zip::omIfNewer}, {"older", zip::omIfOlder},
};

std::optional<zip::TZAOverwriteMode> OverwriteMode(const std::string& word) {
  for (const auto& [name, mode] : kOverwriteModes)
    if (word == name) return mode;
  return std::nullopt;
}

std::optional<ExtractOptions> Refuse(const char* what, const std::string& detail) {
  std::fprintf(stderr, "zatool: %s%s\n", what, detail.c_str());
  return std::nullopt;
}

}  // namespace

std::optional<ExtractOptions> ParseExtractOptions(const Arguments& args, Accepts accepts) {
  const bool extraction = accepts == Accepts::kExtraction;
  ExtractOptions options;
  std::size_t positional = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "-p" || (extraction && (arg == "--mask" || arg == "--exclude" || arg == "--overwrite"));
    if (takesValue && i + 1 == args.size()) return Refuse("missing value after ", arg);
    if (arg == "-p") {
      options.password = args[++i];
    } else if (takesValue && arg == "--mask") {
      options.mask = args[++i];
    } else if (takesValue && arg == "--exclude") {
      options.exclusion = args[++i];
    } else if (takesValue && arg == "--overwrite") {
      const auto mode = OverwriteMode(args[++i]);
      if (!mode) return Refuse("unknown overwrite mode ", args[i]);
      options.overwrite = *mode;
    } else if (arg == "--oem-names") {
      options.oemNames = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Refuse("unknown option ", arg);
    } else if (positional == 0) {
      options.archive = arg;
      ++positional;
    } else if (positional == 1 && extraction) {
      options.destination = arg;
      ++positional;
    } else {
      return Refuse("unexpected argument ", arg);
    }
  }
  if (positional == 0) return Refuse("no archive given", "");
  return options;
}

}  // namespace zatool
