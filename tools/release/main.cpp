// release: the maker's side of signed releases.
//
//   release keygen PRIVATE.pem PUBLIC.pem
//   release sign --key PRIVATE.pem --version N [--expires-days D] ARCHIVE
//   release verify --keys PUBLIC.pem ARCHIVE
//   release publish ARCHIVE ftp://USER:PASS@HOST[:PORT]/DIR/ ...
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "net/ftp_reply.h"
#include "platform/process.h"

namespace {

void PrintUsage() {
  std::fputs(
      "usage: release keygen PRIVATE.pem PUBLIC.pem\n"
      "       release sign --key PRIVATE.pem --version N [--expires-days D] ARCHIVE\n"
      "       release verify --keys PUBLIC.pem ARCHIVE\n"
      "       release publish ARCHIVE ftp://USER:PASS@HOST[:PORT]/DIR/ ...\n"
      "  keygen   makes a P-256 key pair; never overwrites, the private key is readable by its owner only\n"
      "  sign     writes the signed manifest beside ARCHIVE (NAME.manifest), valid for D days (default 30)\n"
      "  verify   checks the manifest beside ARCHIVE and ARCHIVE itself against the public keys\n"
      "  publish  uploads ARCHIVE and then its manifest to each server, each under a temporary\n"
      "           name renamed into place\n",
      stderr);
}

// "--name value" options before the positional arguments.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positional;
};

std::optional<Arguments> Split(const std::vector<std::string>& args) {
  Arguments split;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) return std::nullopt;
      split.options.emplace_back(args[i], args[i + 1]);
      ++i;
    } else {
      split.positional.push_back(args[i]);
    }
  }
  return split;
}

std::optional<std::string> Option(const Arguments& args, const std::string& name) {
  for (const auto& [key, value] : args.options)
    if (key == name) return value;
  return std::nullopt;
}

// A positive decimal number (a release number), within 63 bits.
std::optional<long long> PositiveNumber(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value > 0 ? std::optional(value) : std::nullopt;
}

bool OnlyOptions(const Arguments& args, const std::vector<std::string>& allowed) {
  for (const auto& option : args.options) {
    bool known = false;
    for (const std::string& name : allowed) known = known || option.first == name;
    if (!known) return false;
  }
  return true;
}

std::optional<int> Run(const std::vector<std::string>& all) {
  if (all.empty()) return std::nullopt;
  const std::string command = all[0];
  const auto args = Split(all);
  if (!args) return std::nullopt;
  const auto& positional = args->positional;
  if (command == "keygen" && args->options.empty() && positional.size() == 2)
    return release::Keygen(positional[0], positional[1]);
  if (command == "sign" && OnlyOptions(*args, {"--key", "--version", "--expires-days"}) && positional.size() == 1) {
    const auto key = Option(*args, "--key");
    const auto version = PositiveNumber(Option(*args, "--version"));
    const auto days = PositiveNumber(Option(*args, "--expires-days").value_or(std::to_string(release::kDefaultExpiryDays)));
    if (!key || !version || !days || *days > release::kMaxExpiryDays) return std::nullopt;
    return release::Sign(*key, *version, static_cast<int>(*days), positional[0]);
  }
  if (command == "verify" && OnlyOptions(*args, {"--keys"}) && Option(*args, "--keys") && positional.size() == 1)
    return release::Verify(*Option(*args, "--keys"), positional[0]);
  if (command == "publish" && args->options.empty() && positional.size() >= 2)
    return release::Publish(positional[0], {positional.begin() + 1, positional.end()});
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = plat::ProgramArguments(argc, argv);
  try {
    const std::optional<int> code = Run(args);
    if (!code) {
      PrintUsage();
      return release::kExitUsage;
    }
    return *code;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "release: %s\n", net::WithoutLineEnd(error.what()).c_str());
    return release::kExitFailure;
  }
}
