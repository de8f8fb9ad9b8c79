#include "extract_options.h"

#include <cstdio>
#include <utility>
#include <vector>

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

bool Refuse(const char* what, const std::string& detail) {
  std::fprintf(stderr, "zatool: %s%s\n", what, detail.c_str());
  return false;
}

// Takes the option at args[i] and its value; false when the command doesn't
// know it or the value is wrong.
bool TakeOption(const Arguments& args, std::size_t& i, bool extraction, ExtractOptions& options) {
  const std::string& option = args[i];
  if (TakeNameOption(option, options.names)) return true;
  if (extraction && option == kKeepModesOption) {
    options.keepModes = true;
    return true;
  }
  const bool known = option == "-p" || (extraction && (option == "--mask" || option == "--exclude" ||
                                                       option == "--overwrite"));
  if (!known) return Refuse("unknown option ", option);
  if (i + 1 == args.size()) return Refuse("missing value after ", option);
  const std::string& value = args[++i];
  if (option == "-p") {
    options.password = value;
  } else if (option == "--mask") {
    options.mask = value;
  } else if (option == "--exclude") {
    options.exclusion = value;
  } else if (const auto mode = OverwriteMode(value)) {
    options.overwrite = *mode;
  } else {
    return Refuse("unknown overwrite mode ", value);
  }
  return true;
}

std::optional<ExtractOptions> ParseArguments(const Arguments& args, bool extraction) {
  ExtractOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].empty() && args[i][0] == '-') {
      if (!TakeOption(args, i, extraction, options)) return std::nullopt;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.empty()) {
    Refuse("no archive given", "");
    return std::nullopt;
  }
  if (positional.size() > (extraction ? 2u : 1u)) {
    Refuse("unexpected argument ", positional.back());
    return std::nullopt;
  }
  options.archive = positional[0];
  if (positional.size() == 2) options.destination = positional[1];
  return options;
}

}  // namespace

std::optional<ExtractOptions> ParseExtractOptions(const Arguments& args, Accepts accepts) {
  const bool extraction = accepts == Accepts::kExtraction;
  auto options = ParseArguments(args, extraction);
  if (!options)
    std::fprintf(stderr, "usage: zatool %s %s\n", extraction ? "x" : "t", extraction ? kExtractUsage : kTestUsage);
  return options;
}

}  // namespace zatool
