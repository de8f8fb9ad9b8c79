// What the Win32 window, its dialogs and the offscreen text share: colours,
// fonts and the screen cursor.
#pragma once

#include <memory>

#include "../dialogs.h"
#include "../graphics.h"
#include "../window.h"
#include "windows_api.h"

namespace plat::win32 {

// System colours through the system's own scheme, others as they are (a
// TColor is already laid out as a COLORREF).
COLORREF GdiColour(TColor colour);

// The header of a 32-bit DIB with its top row first, as the program's images
// are laid out.
BITMAPINFO TopDownBitmapInfo(int width, int height);

// The GDI font for a design font, made on first use and kept for the life of
// the process. GDI itself substitutes a face the system lacks. Null when no
// font could be made.
HFONT GdiFont(const TFont& font, BYTE quality);

// The application's screen cursor: forms show it over their client area,
// dialogs keep the arrow so that they can be answered.
void SetScreenCursor(Cursor cursor);
HCURSOR ScreenCursor();

// Whether this session can show windows at all: under Wine without an X
// display no visible window can be made.
bool CanShowWindows();

std::unique_ptr<FormWindow> MakeWindow(const FormDesc& desc);
std::unique_ptr<Dialogs> MakeDialogs();

}  // namespace plat::win32
