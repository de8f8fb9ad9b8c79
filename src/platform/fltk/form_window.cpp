// The form as an X11 window through FLTK: caption, size, colour, labels
// drawn with Xft faces, and painted controls that show the program's images
// pixel for pixel.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <string>

#include "toolkit.h"

namespace plat::fltk {

namespace {

// The desktop platform's sizeable frame and caption: the design's outer
// size less these is the client area its controls were laid out in. The
// window manager then draws its own frame around that.
constexpr int kFrameBorder = 4;
constexpr int kCaptionHeight = 19;

// _MOTIF_WM_HINTS: move and resize only, and a border, resize handles and a
// title but no window menu and no minimise, maximise or close buttons.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncResize = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorResizeHandle = 1L << 2;
constexpr long kMwmDecorTitle = 1L << 3;

class Label : public Fl_Widget {
 public:
  Label(const LabelDesc& desc, Fl_Color formColour)
      : Fl_Widget(desc.Left, desc.Top, 0, 0),
        text_(desc.Caption),
        face_(FaceFor(desc.Font)),
        size_(PixelSize(desc.Font)),
        colour_(ToFlColor(desc.Font.Color)),
        formColour_(formColour),
        transparent_(desc.Transparent) {
    // Sized to its text, like an auto-sized label.
    fl_font(face_, size_);
    size(static_cast<int>(fl_width(text_.c_str())), fl_height());
  }

  // Like any control, a label paints only inside its own box: glyphs that
  // overhang their cell are cut at its edges.
  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    if (!transparent_) fl_rectf(x(), y(), w(), h(), formColour_);
    fl_font(face_, size_);
    fl_color(colour_);
    fl_draw(text_.c_str(), static_cast<int>(text_.size()), x(), y() + fl_height() - fl_descent());
    fl_pop_clip();
  }

 private:
  std::string text_;
  Fl_Font face_;
  int size_;
  Fl_Color colour_;
  Fl_Color formColour_;
  bool transparent_;
};

class PaintBox : public Fl_Widget, public PaintedControl {
 public:
  explicit PaintBox(const TRect& bounds) : Fl_Widget(bounds.Left, bounds.Top, bounds.Width(), bounds.Height()) {}

  void Present(const TBitmap& image, int) override {
    image_ = image;
    redraw();
    if (window() && window()->shown()) Fl::flush();  // a repaint is done at once
  }

  void draw() override {
    if (image_.Width() == 0 || image_.Height() == 0) return;
    fl_push_clip(x(), y(), w(), h());
    fl_draw_image(image_.Data(), x(), y(), image_.Width(), image_.Height(), 3);
    fl_pop_clip();
  }

 private:
  TBitmap image_;
};

class FormWidget : public Fl_Double_Window {
 public:
  FormWidget(int w, int h, const char* caption) : Fl_Double_Window(w, h, caption) {}
  int handle(int event) override {
    // Escape closes an FLTK window by default; a form is not closed that way.
    if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape) return 1;
    return Fl_Double_Window::handle(event);
  }
};

class FltkForm : public FormWindow {
 public:
  explicit FltkForm(const FormDesc& desc)
      : outerWidth_(desc.Width), outerHeight_(desc.Height), colour_(ToFlColor(desc.Color)) {
    window_ = new FormWidget(desc.Width - 2 * kFrameBorder, desc.Height - 2 * kFrameBorder - kCaptionHeight,
                             nullptr);
    window_->copy_label(desc.Caption.c_str());
    window_->color(colour_);
    window_->callback(&FltkForm::CloseRequested, this);
    // Controls keep their place and size when the window is resized: the
    // part that stretches is an empty corner past all of them.
    resizeCorner_ = new Fl_Box(window_->w(), window_->h(), 0, 0);
    window_->resizable(resizeCorner_);
    window_->size_range(1, 1);
    window_->end();
    RegisterForm(window_);
  }

  ~FltkForm() override {
    UnregisterForm(window_);
    delete window_;
  }

  void AddLabel(const LabelDesc& label) override { Add(new Label(label, colour_)); }

  PaintedControl& AddPaintedControl(const TRect& bounds) override {
    auto* box = new PaintBox(bounds);
    Add(box);
    return *box;
  }

  void Show() override {
    window_->position((Fl::w() - outerWidth_) / 2, (Fl::h() - outerHeight_) / 2);
    // The toolkit maps the window as it creates it; holding the server
    // until the hints are set lets the window manager read them when it
    // first takes the window in, which is the only time many of them do.
    XGrabServer(fl_display);
    window_->show();
    SetWindowManagerHints();
    XUngrabServer(fl_display);
    ApplyScreenCursor(window_);
    Fl::flush();
  }

  void Hide() override {
    window_->hide();
    Fl::flush();
  }

  bool Visible() const override { return window_->shown(); }
  bool StaysOpenForTheUser() const override { return true; }

 private:
  // Children stay in creation order, which is painting order; the resize
  // corner stays last.
  void Add(Fl_Widget* widget) { window_->insert(*widget, window_->find(resizeCorner_)); }

  void SetWindowManagerHints() {
    const long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncResize | kMwmFuncMove,
                           kMwmDecorBorder | kMwmDecorResizeHandle | kMwmDecorTitle, 0, 0};
    const Atom atom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, fl_xid(window_), atom, atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
  }

  static void CloseRequested(Fl_Widget*, void* self) {
    auto* form = static_cast<FltkForm*>(self);
    if (form->OnCloseRequest) form->OnCloseRequest();
  }

  int outerWidth_;
  int outerHeight_;
  Fl_Color colour_;
  FormWidget* window_ = nullptr;
  Fl_Box* resizeCorner_ = nullptr;
};

}  // namespace

std::unique_ptr<FormWindow> MakeWindow(const FormDesc& desc) { return std::make_unique<FltkForm>(desc); }

}  // namespace plat::fltk
