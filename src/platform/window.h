// The program's windows: a form with a caption, text labels and controls
// whose pixels the program paints itself. With a display the form is a real
// window; without one the terminal implementation prints what the user needs
// to follow (the caption and headline once, the progress as a text bar).
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "graphics.h"

namespace plat {

struct FormDesc {
  std::string Caption;
  int Width = 0;   // outer size: frame and caption included
  int Height = 0;
  TColor Color = clBtnFace;
};

struct LabelDesc {
  int Left = 0;  // client coordinates of the top-left of the text's cell
  int Top = 0;
  std::string Caption;
  TFont Font;
  // An opaque label first fills its box (sized to its text) with the form's
  // colour; a transparent one leaves what lies below.
  bool Transparent = false;
};

// A control the program paints (a gauge). `percent` is what the picture
// stands for: a terminal shows that instead of the pixels.
class PaintedControl {
 public:
  virtual ~PaintedControl() = default;
  // Shows the image (of the control's size) at once.
  virtual void Present(const TBitmap& image, int percent) = 0;
};

class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Controls are painted in the order they are added, later over earlier.
  virtual void AddLabel(const LabelDesc& label) = 0;
  // The control belongs to the window and lives as long as it.
  virtual PaintedControl& AddPaintedControl(const TRect& bounds) = 0;
  virtual void Show() = 0;  // centred on the screen
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // Whether the window can stay on screen for the user to read and close.
  // A terminal "window" cannot: once its program has nothing more to do, it
  // should end.
  virtual bool StaysOpenForTheUser() const = 0;

  // The user asked the window manager to close the window. Unset: ignored.
  std::function<void()> OnCloseRequest;
};

// A window of the kind StartUserInterface chose (the terminal one until then).
std::unique_ptr<FormWindow> CreateFormWindow(const FormDesc& desc);

// Opens the display when there is one (DISPLAY set and the server answers)
// and installs the graphical windows, dialogs and the toolkit's event source
// in the message loop; otherwise windows and dialogs stay on the terminal.
// Returns true when they are graphical. Call once, before the first window.
bool StartUserInterface();

// Where the terminal window writes, and whether that is a terminal (the bar
// is redrawn in place) or a log (one line per ten percent).
struct TerminalOutput {
  std::FILE* stream = nullptr;
  bool interactive = false;
};
TerminalOutput StandardErrorOutput();
std::unique_ptr<FormWindow> MakeTerminalWindow(const FormDesc& desc, TerminalOutput output);

using WindowFactory = std::function<std::unique_ptr<FormWindow>(const FormDesc&)>;
void InstallWindowFactory(WindowFactory factory);

}  // namespace plat
