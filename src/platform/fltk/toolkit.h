// What the FLTK windows and dialogs share: fonts, colours, the screen
// cursor and the modal loop.
#pragma once

#include <FL/Enumerations.H>

#include <memory>

#include "../dialogs.h"
#include "../graphics.h"
#include "../window.h"

class Fl_Window;

namespace plat::fltk {

Fl_Color ToFlColor(TColor color);

// The FLTK face for a design font (registered on first use; fontconfig
// substitutes a face the system lacks) and its pixel size.
Fl_Font FaceFor(const TFont& font);
int PixelSize(const TFont& font);

// Forms take the screen cursor; dialogs keep the arrow so they can be answered.
void RegisterForm(Fl_Window* form);
void UnregisterForm(Fl_Window* form);
void ApplyScreenCursor(Fl_Window* form);
void SetScreenCursor(Cursor cursor);

// Shows the window modal and serves the platform loop (sockets, timers, the
// toolkit's events) until it is hidden.
void RunModal(Fl_Window& window);

std::unique_ptr<FormWindow> MakeWindow(const FormDesc& desc);
std::unique_ptr<Dialogs> MakeDialogs();

}  // namespace plat::fltk
