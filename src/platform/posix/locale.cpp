#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>
#include <cstring>

#include "platform/ansi_codepage.h"
#include "platform/utf8.h"

namespace plat {

namespace {

// The locale named by the environment, as the C library resolves it. Names
// are UTF-8 whatever the locale's own character set, so character classes
// and cases come from a UTF-8 locale when the user's isn't one.
locale_t UserLocale() {
  static const locale_t locale = [] {
    locale_t l = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (!l) l = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (std::strcmp(::nl_langinfo_l(CODESET, l), "UTF-8") != 0)
      if (locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", l)) l = utf8;
    return l;
  }();
  return locale;
}

// The environment's choice for collation, by POSIX precedence.
std::string CollationLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return {};
}

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

std::string UserLocaleLanguage() {
  const std::string name = CollationLocaleName();
  if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return {};
  return name.substr(0, name.find_first_of("_.@"));
}

std::uint16_t UserAnsiCodePage() { return UserLocaleLanguage() == "tr" ? kCodePageTurkish : kCodePageWestern; }

char32_t UpperCaseChar(char32_t c) {
  if (IsRawByte(c)) return c;
  return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), UserLocale()));
}

char32_t LowerCaseChar(char32_t c) {
  if (IsRawByte(c)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), UserLocale()));
}

int CompareCharsByLocale(char32_t a, char32_t b, bool ignoreCase) {
  if (ignoreCase) {
    a = UpperCaseChar(a);
    b = UpperCaseChar(b);
  }
  if (a == b) return 0;
  // Bytes outside any character, and characters the locale ranks alike,
  // keep their code order: only the same character compares equal.
  int order = 0;
  if (!IsRawByte(a) && !IsRawByte(b)) {
    const wchar_t left[2] = {static_cast<wchar_t>(a), 0};
    const wchar_t right[2] = {static_cast<wchar_t>(b), 0};
    order = Sign(::wcscoll_l(left, right, UserLocale()));
  }
  return order != 0 ? order : (a < b ? -1 : 1);
}

}  // namespace plat
