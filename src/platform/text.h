// Text in offscreen images. Glyphs are drawn in one colour without
// smoothing, as the desktop platform draws the small raster faces of its
// dialogs and controls: a control that combines text into its image by
// exclusive-or then shows exactly two colours, never a fringe of mixed ones.
// A face the system lacks is replaced by the system's own substitute.
#pragma once

#include <string>

#include "graphics.h"

namespace plat {

struct TextSize {
  int Width = 0;   // sum of the advances
  int Height = 0;  // the font's cell: ascent + descent
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

// The extent of `text` (UTF-8) in `font`. When no font at all can be loaded
// the extent is empty and RenderText draws nothing: the image stays valid.
TextSize MeasureText(const TFont& font, const std::string& text);

// Draws `text` with the top-left corner of its cell at (x, y); ink pixels get
// `colour`, everything else is left alone. Only pixels inside `clip` (and
// the image) are touched.
void RenderText(TBitmap& image, const TRect& clip, int x, int y, const TFont& font, const std::string& text,
                Rgb colour);

}  // namespace plat
