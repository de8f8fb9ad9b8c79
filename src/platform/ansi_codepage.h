// The single-byte "ANSI" code pages of the desktop platform, as character
// sets of 256 codes: the western one and the Turkish one.
#pragma once

#include <cstdint>

namespace plat {

constexpr std::uint16_t kCodePageWestern = 1252;
constexpr std::uint16_t kCodePageTurkish = 1254;

// The character of `code`; codes the page leaves undefined give the control
// character of the same number, as the desktop platform converts them.
char32_t CodePageChar(std::uint16_t codePage, std::uint8_t code);

}  // namespace plat
