// File masks: '*' stands for any run of characters ('/' included), '?' for
// any one character. Names and masks are UTF-8; letter case is compared by
// the user's locale.
#pragma once

#include <string>

namespace zip {

// The wildcard engine over zero-terminated strings. A '*' is never tried
// against the empty rest of a name, so "ab**" does not match "ab" while
// "ab*" does.
bool WildcardMatch(const char* name, const char* mask, bool ignoreCase);

// The mask test of selections: "*.*" matches every name, a mask ending in
// '.' matches only names without an extension, and a name's trailing '.'
// is not part of it. An empty mask matches nothing.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace zip
