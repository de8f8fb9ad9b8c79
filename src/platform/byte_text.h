// Bytes as text: lower-case hexadecimal and base64 (RFC 4648, with padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

std::string HexOf(const std::uint8_t* bytes, std::size_t size);
template <class Bytes>
std::string HexOf(const Bytes& bytes) {
  return HexOf(bytes.data(), bytes.size());
}

std::string Base64Encode(const std::uint8_t* bytes, std::size_t size);
// The bytes of a base64 text without blanks; nullopt for anything else
// (a character outside the alphabet, wrong padding, bits left over).
std::optional<std::vector<std::uint8_t>> Base64Decode(const std::string& text);

}  // namespace plat
