#include "toolkit.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../messages.h"

namespace plat::fltk {

namespace {

constexpr int kDefaultPixelSize = 11;

// FLTK keeps the name pointers it is given; the names live here. The first
// character is FLTK's style prefix: ' ' regular, 'B' bold.
struct FaceTable {
  std::deque<std::string> names;
  std::map<std::pair<std::string, bool>, Fl_Font> faces;
};

FaceTable& Faces() {
  static FaceTable table;
  return table;
}

struct CursorState {
  Cursor current = Cursor::Arrow;
  std::vector<Fl_Window*> forms;
};

CursorState& Cursors() {
  static CursorState state;
  return state;
}

}  // namespace

Fl_Color ToFlColor(TColor color) {
  const Rgb rgb = ColorToRGB(color);
  return fl_rgb_color(rgb.r, rgb.g, rgb.b);
}

Fl_Font FaceFor(const TFont& font) {
  FaceTable& table = Faces();
  const auto key = std::make_pair(font.Name, font.Bold);
  auto it = table.faces.find(key);
  if (it != table.faces.end()) return it->second;
  table.names.push_back((font.Bold ? "B" : " ") + font.Name);
  const Fl_Font face = FL_FREE_FONT + static_cast<Fl_Font>(table.faces.size());
  Fl::set_font(face, table.names.back().c_str());
  table.faces.emplace(key, face);
  return face;
}

// The toolkit sizes faces by their em in pixels, which is what a negative
// design height gives; a positive (cell) height is taken as it is.
int PixelSize(const TFont& font) {
  if (font.Height == 0) return kDefaultPixelSize;
  return font.Height < 0 ? -font.Height : font.Height;
}

void RegisterForm(Fl_Window* form) { Cursors().forms.push_back(form); }

void UnregisterForm(Fl_Window* form) { std::erase(Cursors().forms, form); }

void ApplyScreenCursor(Fl_Window* form) {
  form->cursor(Cursors().current == Cursor::HourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
}

void SetScreenCursor(Cursor cursor) {
  Cursors().current = cursor;
  for (Fl_Window* form : Cursors().forms)
    if (form->shown()) ApplyScreenCursor(form);
  // The caller may now work for a while without serving the loop.
  if (fl_display) XFlush(fl_display);
}

void RunModal(Fl_Window& window) {
  window.set_modal();
  window.show();
  for (;;) {
    ProcessMessages();  // first of all, this sends the window to the server
    if (!window.shown()) return;
    WaitForWork(-1);
  }
}

}  // namespace plat::fltk
