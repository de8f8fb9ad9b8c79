// Choosing the user interface at run time: the X display when it can be
// opened, the terminal otherwise. With the display, FLTK's events are served
// by the platform's message loop, which polls the X connection together with
// the sockets and timers, so a wait never stops the window from repainting
// and nothing spins.
#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>

#include "../messages.h"
#include "../window.h"
#include "toolkit.h"

namespace plat {

namespace {

// FLTK's own timeouts run only when the loop gives the toolkit a turn; the
// widgets used here (forms, labels, buttons, a text field) start none.
class FltkEventSource : public UiEventSource {
 public:
  int EventDescriptor() const override { return ConnectionNumber(fl_display); }

  void DispatchPendingEvents() override {
    Fl::check();
    // Events just handled may have damaged windows; paint them now, or the
    // loop could go to sleep with the drawing still undone.
    Fl::flush();
  }

  // Events Xlib has already read from the connection would not wake poll().
  int MaxSleepMs() const override { return XQLength(fl_display) > 0 ? 0 : -1; }
};

bool DisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  fl_open_display(display);
  return true;
}

}  // namespace

bool StartUserInterface() {
  if (!DisplayAvailable()) return false;
  const Rgb face = ColorToRGB(clBtnFace);
  Fl::background(face.r, face.g, face.b);
  static FltkEventSource events;
  SetUiEventSource(&events);
  InstallDialogs(fltk::MakeDialogs());
  InstallWindowFactory(fltk::MakeWindow);
  return true;
}

}  // namespace plat
