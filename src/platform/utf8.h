// UTF-8 text one character at a time. A byte that is not part of a
// well-formed sequence stands for itself: it decodes to kRawByteBase plus its
// value, a range no character uses, and encodes back to the same byte, so
// names in other encodings survive a round trip and still compare byte by byte.
#pragma once

#include <string>

namespace plat {

constexpr char32_t kRawByteBase = 0xDC00;

inline bool IsRawByte(char32_t c) { return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF; }

// Decodes the character at `p` (not at the terminating zero) and moves past it.
char32_t NextChar(const char*& p);

void AppendChar(std::string& out, char32_t c);

}  // namespace plat
