#include "user_interface.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

#include "wide.h"

namespace plat::win32 {

namespace {

using FontKey = std::tuple<std::string, int, bool, BYTE>;

Cursor& CurrentCursor() {
  static Cursor cursor = Cursor::Arrow;
  return cursor;
}

LOGFONTW LogicalFont(const TFont& font, BYTE quality) {
  LOGFONTW logical{};
  // Negative: the em height in pixels; positive: the cell height. GDI reads
  // the height the same way; 0 is the platform's default size.
  logical.lfHeight = font.Height != 0 ? font.Height : DefaultFont().Height;
  logical.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
  logical.lfCharSet = DEFAULT_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = quality;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Widen(font.Name);
  const std::size_t length = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::copy_n(face.begin(), length, logical.lfFaceName);
  return logical;
}

}  // namespace

COLORREF GdiColour(TColor colour) {
  if (colour & kSystemColor) return GetSysColor(static_cast<int>(colour & ~kSystemColor));
  return static_cast<COLORREF>(colour);
}

BITMAPINFO TopDownBitmapInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HFONT GdiFont(const TFont& font, BYTE quality) {
  static std::map<FontKey, HFONT> fonts;
  const FontKey key{font.Name, font.Height, font.Bold, quality};
  auto it = fonts.find(key);
  if (it == fonts.end()) {
    const LOGFONTW logical = LogicalFont(font, quality);
    it = fonts.emplace(key, CreateFontIndirectW(&logical)).first;
  }
  return it->second;
}

void SetScreenCursor(Cursor cursor) {
  CurrentCursor() = cursor;
  // At once, not only on the next mouse move: the caller may now work for a
  // while without serving the message loop.
  SetCursor(ScreenCursor());
}

HCURSOR ScreenCursor() {
  // The system's own cursors are named by number; the A form takes those as they are.
  return LoadCursorA(nullptr, CurrentCursor() == Cursor::HourGlass ? IDC_WAIT : IDC_ARROW);
}

}  // namespace plat::win32
