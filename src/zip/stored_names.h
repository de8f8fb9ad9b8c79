// Names and comments between their stored bytes and the texts of a directory
// item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zip {

// The bytes up to the first NUL, at most kMaxItemTextBytes of them.
std::string StoredText(const std::uint8_t* bytes, std::size_t length);

// A stored name as the directory keeps it. Names flagged as UTF-8 (flag bit
// 11, set by every current zip tool for non-ASCII names) are UTF-8 already and
// are only cut short at a character boundary; the others are in the OEM code
// page and are converted when `oemNames` is on.
std::string ItemNameFromStored(const std::uint8_t* bytes, std::size_t length, std::uint16_t flags, bool oemNames);

// Whether the names of an entry made by `versionMadeBy` are taken as OEM
// text: always under `oemNames`, unless `byHost` limits that to entries made
// on MS-DOS or Windows (the high byte 0, 10 or 11), whose tools store names
// in the OEM code page; other systems' tools store their own bytes.
bool NamesInOemCodePage(bool oemNames, bool byHost, std::uint16_t versionMadeBy);

// The reverse, for writing a directory.
std::string StoredNameFromItem(const std::string& name, std::uint16_t flags, bool oemNames);

}  // namespace zip
