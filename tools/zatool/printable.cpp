#include "printable.h"

#include "platform/sysutils.h"

namespace zatool {

namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kC1Lead = 0xC2;  // U+0080..U+009F in UTF-8: 0xC2 0x80..0x9F

bool IsC1Control(const std::string& text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == kC1Lead && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == kDelete) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else if (IsC1Control(text, i)) {
      out += plat::Format("<U+%04X>", static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace zatool
