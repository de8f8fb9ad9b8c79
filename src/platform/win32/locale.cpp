#include "platform/locale.h"

#include "platform/utf8.h"
#include "wide.h"
#include "windows_api.h"

namespace plat {

namespace {

// The ISO 639 code of a language is two or three letters.
constexpr int kLanguageCodeMax = 9;

// One character as UTF-16: one unit, or a surrogate pair beyond the first plane.
std::wstring Utf16Of(char32_t c) {
  if (c < 0x10000) return std::wstring(1, static_cast<wchar_t>(c));
  c -= 0x10000;
  return {static_cast<wchar_t>(0xD800 + (c >> 10)), static_cast<wchar_t>(0xDC00 + (c & 0x3FF))};
}

char32_t CharOf(const wchar_t* units, int length) {
  if (length == 1) return units[0];
  return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
}

// The user's casing rules (a Turkish user's 'i' becomes a dotted capital);
// a character whose other case is not one character keeps its own.
char32_t MapCase(char32_t c, DWORD caseFlag) {
  if (IsRawByte(c)) return c;
  const std::wstring source = Utf16Of(c);
  wchar_t mapped[2];
  const int length = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, caseFlag | LCMAP_LINGUISTIC_CASING, source.data(),
                                   static_cast<int>(source.size()), mapped, 2, nullptr, nullptr, 0);
  if (length != static_cast<int>(source.size())) return c;
  return CharOf(mapped, length);
}

// Negative, zero or positive; zero also when the system cannot compare.
int CompareByLocale(char32_t a, char32_t b, DWORD flags) {
  const std::wstring left = Utf16Of(a);
  const std::wstring right = Utf16Of(b);
  const int result = CompareStringEx(LOCALE_NAME_USER_DEFAULT, flags, left.data(), static_cast<int>(left.size()),
                                     right.data(), static_cast<int>(right.size()), nullptr, nullptr, 0);
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

}  // namespace

std::string UserLocaleLanguage() {
  wchar_t locale[LOCALE_NAME_MAX_LENGTH];
  wchar_t language[kLanguageCodeMax + 1];
  // The invariant locale has an empty name and belongs to no language.
  if (GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) <= 1) return {};
  const int length = GetLocaleInfoEx(locale, LOCALE_SISO639LANGNAME, language, kLanguageCodeMax + 1);
  return length > 1 ? win32::Narrow(language, length - 1) : std::string();
}

std::uint16_t UserAnsiCodePage() { return static_cast<std::uint16_t>(GetACP()); }

char32_t UpperCaseChar(char32_t c) { return MapCase(c, LCMAP_UPPERCASE); }

char32_t LowerCaseChar(char32_t c) { return MapCase(c, LCMAP_LOWERCASE); }

int CompareCharsByLocale(char32_t a, char32_t b, bool ignoreCase) {
  if (a == b || (ignoreCase && UpperCaseChar(a) == UpperCaseChar(b))) return 0;
  const int order = IsRawByte(a) || IsRawByte(b) ? 0 : CompareByLocale(a, b, ignoreCase ? NORM_IGNORECASE : 0);
  // The locale ties more than the same letter (it ignores control
  // characters, for one), and bytes outside any character have no rank:
  // those keep their code order.
  return order != 0 ? order : (a < b ? -1 : 1);
}

}  // namespace plat
