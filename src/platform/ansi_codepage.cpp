#include "platform/ansi_codepage.h"

#include <array>

namespace plat {

namespace {

// 0x80..0x9F of the western page; the rest of it is ISO 8859-1.
constexpr std::array<char32_t, 32> kWesternHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Difference {
  std::uint8_t code;
  char32_t c;
};

// Where the Turkish page differs from the western one.
constexpr Difference kTurkishDifferences[] = {
    {0x8E, 0x008E}, {0x9E, 0x009E}, {0xD0, 0x011E}, {0xDD, 0x0130},
    {0xDE, 0x015E}, {0xF0, 0x011F}, {0xFD, 0x0131}, {0xFE, 0x015F},
};

}  // namespace

char32_t CodePageChar(std::uint16_t codePage, std::uint8_t code) {
  if (codePage == kCodePageTurkish)
    for (const Difference& d : kTurkishDifferences)
      if (d.code == code) return d.c;
  if (code >= 0x80 && code < 0xA0) return kWesternHigh[code - 0x80];
  return code;
}

}  // namespace plat
