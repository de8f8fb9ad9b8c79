/*
 * Turns colours into RGB, intersects rectangles and paints TBitmap images stored as packed 3-byte
 * pixels. System colours are looked up in a small table, and plain colours are unpacked from their
 * bytes. FillRect and XorCombine clip their work with Intersect before they touch any pixel. Pixel
 * and SetPixel do no bounds check, so callers must keep x and y inside the image.
 */
#include "graphics.h"

#include <algorithm>

namespace plat {

namespace {

// The classic desktop scheme; the window toolkit takes its background from
// here too, so dialogs and forms agree.
struct SystemColour {
  std::uint32_t index;
  Rgb rgb;
};
constexpr SystemColour kSystemColours[] = {
    {clWindowText & ~kSystemColor, {0, 0, 0}},
    {clBtnFace & ~kSystemColor, {192, 192, 192}},
};

}  // namespace

// A system colour missing from the table gives black. A plain colour is 0x00BBGGRR, so clBlue
// (0xFF0000) gives r=0, g=0, b=255.
Rgb ColorToRGB(TColor color) {
  if (color & kSystemColor) {
    for (const SystemColour& c : kSystemColours)
      if (c.index == (color & ~kSystemColor)) return c.rgb;
    return {};
  }
  return {static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
          static_cast<std::uint8_t>((color >> 16) & 0xFF)};
}

TFont DefaultFont() { return {"MS Sans Serif", -11, false, clWindowText}; }

// Taking the larger near edges and the smaller far edges gives the overlap: {0,0,10,10} and
// {5,5,20,20} give {5,5,10,10}. Rectangles that do not overlap give the all-zero rectangle.
TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (r.Empty()) return {};
  return r;
}

// Negative sizes become 0, which gives an empty image, and every byte starts at 0 (black).
TBitmap::TBitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0) {}

Rgb TBitmap::Pixel(int x, int y) const {
  // The byte offset is (y*width+x)*3. With width 4, pixel (1,2) starts at (8+1)*3 = 27.
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  return {p[0], p[1], p[2]};
}

void TBitmap::SetPixel(int x, int y, Rgb colour) {
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 3];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
}

void TBitmap::FillRect(const TRect& rect, Rgb colour) {
  const TRect r = Intersect(rect, Bounds());
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) SetPixel(x, y, colour);
}

void TBitmap::Blacken() { std::fill(pixels_.begin(), pixels_.end(), 0); }

// Only the overlap of the two images is combined.
void TBitmap::XorCombine(const TBitmap& source) {
  const TRect r = Intersect(Bounds(), source.Bounds());
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      const Rgb a = Pixel(x, y);
      const Rgb b = source.Pixel(x, y);
      SetPixel(x, y,
               {static_cast<std::uint8_t>(a.r ^ b.r), static_cast<std::uint8_t>(a.g ^ b.g),
                static_cast<std::uint8_t>(a.b ^ b.b)});
    }
  }
}

}  // namespace plat
