// Colours, fonts and an offscreen RGB image with the raster operations that
// controls paint with (fill, black fill, exclusive-or combine, copy). The
// pixels are ours: a control paints the same image on every platform, and a
// window only shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// A colour as the desktop platform stores it: 0x00BBGGRR, or a system colour
// (kSystemColor | index) that is resolved when it is used.
using TColor = std::uint32_t;
constexpr TColor kSystemColor = 0x80000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = kSystemColor | 8;
constexpr TColor clBtnFace = kSystemColor | 15;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Resolves system colours through this platform's colour scheme.
Rgb ColorToRGB(TColor color);

// A font as the design names it. Height < 0: character height in pixels (the
// em size); height > 0: cell height (character height plus internal leading).
struct TFont {
  std::string Name;
  int Height = -11;
  bool Bold = false;
  TColor Color = clWindowText;
};

// The desktop platform's default control font.
TFont DefaultFont();

// Left, top inclusive; right, bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

TRect Intersect(const TRect& a, const TRect& b);

// An RGB image, row-major, top row first, 3 bytes per pixel.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height);  // black

  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect Bounds() const { return {0, 0, width_, height_}; }
  const std::uint8_t* Data() const { return pixels_.data(); }

  Rgb Pixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb colour);

  // Fills the rectangle, clipped to the image.
  void FillRect(const TRect& rect, Rgb colour);
  // BLACKNESS over the whole image.
  void Blacken();
  // SRCINVERT: every pixel := itself XOR the same pixel of `source`. Both
  // images have the same size.
  void XorCombine(const TBitmap& source);

  friend bool operator==(const TBitmap&, const TBitmap&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace plat
