// The release tool's commands. Each returns the exit code, prints what it
// did on standard output, and throws (plat::Exception and its kin) with the
// reason when it fails.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "app/release_manifest.h"

namespace release {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultExpiryDays = 30;
constexpr int kMaxExpiryDays = 3650;

// A failure of the tool's own, with the reason.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int Keygen(const std::string& privatePath, const std::string& publicPath);
int Sign(const std::string& keyPath, long long version, int expiryDays, const std::string& archivePath);
int Verify(const std::string& keysPath, const std::string& archivePath);
int Publish(const std::string& archivePath, const std::vector<std::string>& urls);

// Why the archive file is not the one the manifest names (its name, size,
// SHA-256); empty when it is.
std::string FileDifference(const app::ReleaseManifest& listed, const std::string& archivePath);

// The whole of a small text file (a key, a manifest), at most `limit` bytes.
std::string ReadSmallFile(const std::string& path, std::size_t limit);

}  // namespace release
