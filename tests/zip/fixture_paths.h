// Where the archives made by make_fixtures.py lie, and Python's listing of
// those it can read.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zip::test {

inline std::string Fixture(const std::string& name) { return TEST_BINARY_DIR "/tests/zip/fixtures/" + name; }

struct ListedEntry {
  std::string name;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  int method = 0;
  std::uint32_t attributes = 0;  // low byte of the external attributes
  std::uint64_t position = 0;    // of the local header in the file
};

inline std::vector<ListedEntry> ReadListing(const std::string& fixture) {
  std::ifstream in(Fixture(fixture + ".listing"));
  std::vector<ListedEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ListedEntry e;
    std::getline(fields, e.name, '\t');
    fields >> e.compressedSize >> e.size >> std::hex >> e.crc >> std::dec >> e.method >> e.attributes >> e.position;
    entries.push_back(e);
  }
  return entries;
}

}  // namespace zip::test
