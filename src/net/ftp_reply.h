// Reading FTP reply lines: the reply code, where a multi-line reply ends,
// the announced size of a transfer and the data port of a passive reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace net {

// The value of the line's leading digits (at most 10 of them); 0 when there
// are none or they are not a valid 32-bit integer.
std::int32_t LeadingNumber(const std::string& line);

// A line that starts like a reply: three digits from 100 to 599, then a
// blank, a hyphen or the line end.
bool HasReplyCode(const std::string& line);

// "123-text": the first line of a multi-line reply.
bool OpensMultilineReply(const std::string& line);
// The line that ends the multi-line reply opened by `firstLine`: the same
// three digits followed by a space (or by nothing but the line end).
bool ClosesMultilineReply(const std::string& firstLine, const std::string& line);

// The n-th field (from 1) of `text` split at `delimiter`; empty when there
// are fewer fields.
std::string NthField(const std::string& text, char delimiter, int n);

// The size a transfer reply announces: the number of a "(N bytes)" group
// when the line has one, else the number nearest before the first "BYTE"
// (any case); 0 when there is none.
std::int64_t ParseByteCount(const std::string& line);
// A reply line (or an error message made of one) without its CR LF.
std::string WithoutLineEnd(std::string line);
// Whether the line states an exact size: a "(N bytes)" group. Other
// wordings ("4 kbytes to download") only give an idea of it.
bool StatesExactByteCount(const std::string& line);

// The size of a "213 N" answer to SIZE; nullopt for any other answer.
std::optional<std::int64_t> ParseSizeReply(const std::string& line);

// The data port p1 * 256 + p2 of a passive reply "227 ... h1,h2,h3,h4,p1,p2",
// with or without parentheses. Throws plat::EConvertError when the reply has
// no six numbers, a number above 255, or names port 0.
std::uint16_t ParsePassivePort(const std::string& line);

}  // namespace net
