// The user's default locale: its language, and how it orders and cases
// characters.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The ISO 639 code of the user's language ("pt", "tr", ...); empty when the
// user has chosen none.
std::string UserLocaleLanguage();

// The single-byte code page a desktop with the user's locale uses.
std::uint16_t UserAnsiCodePage();

// Compares two one-character strings by the user's locale: negative, zero or
// positive. Two different characters are equal only when `ignoreCase` is set
// and they are the same letter in other cases.
int CompareCharsByLocale(char32_t a, char32_t b, bool ignoreCase);

// Case conversion of one character by the user's locale.
char32_t UpperCaseChar(char32_t c);
char32_t LowerCaseChar(char32_t c);

}  // namespace plat
