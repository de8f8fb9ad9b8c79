// Text in offscreen images through GDI: the font by name (GDI substitutes a
// face the system lacks), drawn without smoothing into a DIB section whose
// lit pixels are then copied as ink into the image.
#include <cstdint>
#include <cstring>
#include <string>

#include "../text.h"
#include "user_interface.h"
#include "wide.h"

namespace plat {

namespace {

constexpr BYTE kQuality = NONANTIALIASED_QUALITY;

// A memory device context with a font selected, released when done.
class TextContext {
 public:
  explicit TextContext(HFONT font) : dc_(CreateCompatibleDC(nullptr)), previousFont_(SelectObject(dc_, font)) {}
  ~TextContext() {
    SelectObject(dc_, previousFont_);
    DeleteDC(dc_);
  }
  TextContext(const TextContext&) = delete;
  TextContext& operator=(const TextContext&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previousFont_;
};

// White text on black in a 32-bit DIB section of the given size.
class InkBuffer {
 public:
  InkBuffer(HDC dc, int width, int height) : dc_(dc), width_(width), height_(height) {
    const BITMAPINFO info = win32::TopDownBitmapInfo(width, height);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<std::uint32_t*>(bits);
    if (!bitmap_) return;
    std::memset(pixels_, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    previous_ = SelectObject(dc, bitmap_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
  }
  ~InkBuffer() {
    if (!bitmap_) return;
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
  }
  InkBuffer(const InkBuffer&) = delete;
  InkBuffer& operator=(const InkBuffer&) = delete;

  bool Valid() const { return bitmap_ != nullptr; }
  bool InkAt(int x, int y) const { return (pixels_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF) != 0; }

  void Draw(int x, int y, const std::wstring& text) {
    TextOutW(dc_, x, y, text.data(), static_cast<int>(text.size()));
    GdiFlush();  // the pixels are read directly
  }

 private:
  HDC dc_;
  int width_;
  int height_;
  HBITMAP bitmap_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

TextSize MeasureText(const TFont& font, const std::string& text) {
  const HFONT gdiFont = win32::GdiFont(font, kQuality);
  if (!gdiFont) return {};
  const TextContext context(gdiFont);
  const std::wstring wide = win32::Widen(text);
  SIZE extent{};
  TEXTMETRICW metrics{};
  if (!GetTextExtentPoint32W(context.Get(), wide.data(), static_cast<int>(wide.size()), &extent) ||
      !GetTextMetricsW(context.Get(), &metrics))
    return {};
  return {extent.cx, metrics.tmHeight};
}

void RenderText(TBitmap& image, const TRect& clip, int x, int y, const TFont& font, const std::string& text,
                Rgb colour) {
  const TRect visible = Intersect(clip, image.Bounds());
  const HFONT gdiFont = win32::GdiFont(font, kQuality);
  if (visible.Empty() || !gdiFont) return;
  const TextContext context(gdiFont);
  // Only the visible part is drawn: the buffer itself clips the text.
  InkBuffer ink(context.Get(), visible.Width(), visible.Height());
  if (!ink.Valid()) return;
  ink.Draw(x - visible.Left, y - visible.Top, win32::Widen(text));
  for (int row = 0; row < visible.Height(); ++row)
    for (int column = 0; column < visible.Width(); ++column)
      if (ink.InkAt(column, row)) image.SetPixel(visible.Left + column, visible.Top + row, colour);
}

}  // namespace plat
