// The filled width of a horizontal gauge bar, computed the way the desktop
// runtime computed it: trunc(width × (percent × 0.01)) with 0.01 and every
// intermediate result held in 80-bit extended precision (64-bit mantissa).
// The rounding of 0.01 makes this differ from width × percent div 100 for
// many widths (10 × 20 % fills 1 pixel, not 2), so the arithmetic is
// reproduced exactly in integers rather than left to whatever precision the
// compiler's long double happens to have.
#pragma once

namespace app {

int ExtendedBarFill(int width, int percent);

}  // namespace app
