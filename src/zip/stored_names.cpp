/*
 * Turns stored name bytes into item text and back: StoredText cuts at the first NUL or the byte
 * limit, then UTF-8 names are only trimmed at a character boundary while others are converted from
 * OEM when asked; NamesInOemCodePage decides when that applies.
 */
#include "zip/stored_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/codepage.h"
#include "zip/dir_items.h"
#include "zip/zip_records.h"

namespace zip {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops a multi-byte character that the length limit cut in two.
void TrimToCharacterBoundary(std::string& text, std::size_t storedLength) {
  // Only a name cut at the limit can end mid-character; shorter ones stay whole.
  if (storedLength <= kMaxItemTextBytes || text.size() < kMaxItemTextBytes) return;
  std::size_t start = text.size();
  while (start > 0 && IsUtf8Continuation(text[start - 1])) --start;
  if (start == 0) return;
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  // The lead byte gives the sequence length. Example: a name ending 0xE2 0x82 has two bytes of a
  // three-byte sequence, so both go.
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (text.size() - (start - 1) < need) text.resize(start - 1);
}

}  // namespace

std::string StoredText(const std::uint8_t* bytes, std::size_t length) {
  const std::size_t limit = std::min(length, kMaxItemTextBytes);
  // memchr looks only within the limit, so a name with no NUL is cut at kMaxItemTextBytes.
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, limit));
  return std::string(reinterpret_cast<const char*>(bytes), end ? static_cast<std::size_t>(end - bytes) : limit);
}

std::string ItemNameFromStored(const std::uint8_t* bytes, std::size_t length, std::uint16_t flags, bool oemNames) {
  std::string name = StoredText(bytes, length);
  if (flags & kFlagUtf8Names) {
    TrimToCharacterBoundary(name, length);
    return name;
  }
  return oemNames ? plat::OemToAnsi(name) : name;
}

bool NamesInOemCodePage(bool oemNames, bool byHost, std::uint16_t versionMadeBy) {
  // MS-DOS (FAT), and Windows (NTFS) under both numbers that tools write for it.
  constexpr std::uint16_t kOemHosts[] = {0, 10, 11};
  // Without oemNames nothing is OEM; without byHost everything is.
  if (!oemNames || !byHost) return oemNames;
  return std::find(std::begin(kOemHosts), std::end(kOemHosts), versionMadeBy >> 8) != std::end(kOemHosts);
}

std::string StoredNameFromItem(const std::string& name, std::uint16_t flags, bool oemNames) {
  if ((flags & kFlagUtf8Names) || !oemNames) return name;
  return plat::AnsiToOem(name);
}

}  // namespace zip
