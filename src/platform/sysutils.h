// Small text helpers of the run-time library that the program relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

// The run-time library's integer conversion: leading blanks skipped, an
// optional sign, "$", "x" or "0x" for hexadecimal, nothing else.
std::optional<std::int32_t> TryStrToInt(const std::string& text);
// Throws EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);

std::string UpperCaseAscii(std::string text);
std::string LowerCaseAscii(std::string text);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace plat
