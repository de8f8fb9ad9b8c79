// The system's dialogs as modal FLTK windows. Their loop is the platform's
// message loop, so sockets and timers keep being served while the user
// reads; closing a dialog (window manager or Escape) gives the safe answer of
// its kind.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>
#include <vector>

#include "../dialog_layout.h"
#include "toolkit.h"

namespace plat::fltk {

namespace {

// Sizes are in pixels. Text wider than kWrapWidth is wrapped to that width.
constexpr int kMargin = 12;
constexpr int kSpacing = 8;
constexpr int kIconSize = 44;
constexpr int kButtonHeight = 26;
constexpr int kMinButtonWidth = 80;
constexpr int kInputHeight = 26;
constexpr int kWrapWidth = 420;
constexpr int kTextSize = 14;

using Icon = DialogIcon;
using Button = DialogButton;

// Labels interpret '@' as the start of a symbol; the text is shown as it is.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    // Each '@' is doubled, so "a@b" becomes "a@@b" and the label draws a single '@'.
    if (c == '@') out += '@';
  }
  return out;
}

// Build only adds an icon box when the icon is not Absent, so the empty text for Absent is never
// drawn.
const char* IconText(Icon icon) {
  switch (icon) {
    case Icon::Information: return "i";
    case Icon::Question: return "?";
    case Icon::Error: return "X";
    case Icon::Absent: break;
  }
  return "";
}

// Run builds the window and serves the modal loop until a button or a close hides it. It returns
// the pressed button's result, or whenClosed when no button was pressed. The layout is held by
// reference and must outlive Run.
class Dialog {
 public:
  // result_ starts as whenClosed, so closing the dialog gives that answer. text_ is a member
  // because label() keeps only the pointer.
  explicit Dialog(const DialogLayout& layout) : layout_(layout), result_(layout.whenClosed), text_(Literal(layout.text)) {}

  DialogResult Run() {
    Build();
    RunModal(*window_);
    // The input is read before the window, and the field inside it, is deleted. Cancel or a close
    // leaves the caller's string unchanged.
    if (layout_.input && result_ == DialogResult::Ok) *layout_.input = input_->value();
    delete window_;
    Fl::flush();  // the box is gone from the screen before the answer is acted on
    return result_;
  }

 private:
  void Build() {
    fl_font(FL_HELVETICA, kTextSize);
    int textW = 0, textH = 0;
    // With width 0, fl_measure gives the unwrapped size. When that is wider than 420, measuring
    // again with width 420 wraps the text and gives the taller height.
    fl_measure(text_.c_str(), textW, textH);
    if (textW > kWrapWidth) {
      textW = kWrapWidth;
      fl_measure(text_.c_str(), textW, textH);
    }
    const int iconW = layout_.icon == Icon::Absent ? 0 : kIconSize + kMargin;
    std::vector<int> buttonWidths;
    int buttonsW = 0;
    for (const Button& b : layout_.buttons) {
      // Each button is its label's width plus 8 on each side, and at least 80. Spacing goes only
      // between buttons, so three 80-wide buttons take 80+88+88 = 256.
      buttonWidths.push_back(std::max(kMinButtonWidth, static_cast<int>(fl_width(b.label)) + 2 * kSpacing));
      buttonsW += buttonWidths.back() + (buttonsW ? kSpacing : 0);
    }
    const int inputH = layout_.input ? kInputHeight + kSpacing : 0;
    const int bodyH = std::max(textH, layout_.icon == Icon::Absent ? 0 : kIconSize);
    // The window is as wide as the wider of the icon-and-text row and the button row, plus the
    // margins.
    const int width = std::max(iconW + textW, buttonsW) + 2 * kMargin;
    const int height = kMargin + bodyH + kSpacing + inputH + kButtonHeight + kMargin;

    window_ = new Fl_Window(width, height);
    window_->copy_label(layout_.caption.c_str());
    // A close only hides the window, so result_ keeps whenClosed.
    window_->callback(&Dialog::Closed, this);
    if (layout_.icon != Icon::Absent) AddIcon();
    auto* text = new Fl_Box(kMargin + iconW, kMargin, width - 2 * kMargin - iconW, bodyH);
    text->label(text_.c_str());
    text->labelsize(kTextSize);
    text->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    if (layout_.input) {
      input_ = new Fl_Input(kMargin, kMargin + bodyH + kSpacing, width - 2 * kMargin, kInputHeight);
      input_->value(layout_.input->c_str());
    }
    // This centres the button row horizontally.
    AddButtons(buttonWidths, (width - buttonsW) / 2, height - kMargin - kButtonHeight);
    window_->end();
    window_->position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
  }

  void AddIcon() {
    auto* icon = new Fl_Box(kMargin, kMargin, kIconSize, kIconSize, IconText(layout_.icon));
    icon->box(FL_THIN_UP_BOX);
    icon->labelfont(FL_TIMES_BOLD);
    icon->labelsize(32);
    icon->color(FL_WHITE);
    icon->labelcolor(layout_.icon == Icon::Error ? FL_RED : FL_BLUE);
  }

  void AddButtons(const std::vector<int>& widths, int x, int y) {
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
      // The first button answers Enter.
      Fl_Button* button = i == 0 ? new Fl_Return_Button(x, y, widths[i], kButtonHeight)
                                 : new Fl_Button(x, y, widths[i], kButtonHeight);
      button->label(layout_.buttons[i].label);
      button->callback(&Dialog::Pressed, this);
      buttons_.push_back(button);
      x += widths[i] + kSpacing;
    }
  }

  static void Pressed(Fl_Widget* widget, void* self) {
    auto* dialog = static_cast<Dialog*>(self);
    // buttons_ is in the same order as layout_.buttons, so the widget's index picks its result.
    const auto it = std::find(dialog->buttons_.begin(), dialog->buttons_.end(), widget);
    dialog->result_ = dialog->layout_.buttons[it - dialog->buttons_.begin()].result;
    dialog->window_->hide();
  }

  static void Closed(Fl_Widget*, void* self) { static_cast<Dialog*>(self)->window_->hide(); }

  const DialogLayout& layout_;
  DialogResult result_;
  std::string text_;
  Fl_Window* window_ = nullptr;
  Fl_Input* input_ = nullptr;
  std::vector<Fl_Widget*> buttons_;
};

DialogResult Ask(const DialogLayout& layout) { return Dialog(layout).Run(); }

class FltkDialogs : public Dialogs {
 public:
  void ShowMessage(const std::string& caption, const std::string& text) override {
    // There is one OK button, and closing the dialog also answers Ok.
    Ask({caption, text, Icon::Absent, {{"OK", DialogResult::Ok}}, DialogResult::Ok});
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    Ask({caption, text, Icon::Error, {{"OK", DialogResult::Ok}}, DialogResult::Ok});
  }
  DialogResult AskYesNoAll(const std::string& caption, const std::string& text) override {
    return Ask(YesNoAllLayout(caption, text));
  }
  DialogResult AskAbortRetryIgnore(const std::string& caption, const std::string& text) override {
    // Closing the dialog answers Abort.
    return Ask({caption,
                text,
                Icon::Error,
                {{"&Abort", DialogResult::Abort}, {"&Retry", DialogResult::Retry}, {"&Ignore", DialogResult::Ignore}},
                DialogResult::Abort});
  }
  DialogResult AskOkCancel(const std::string& caption, const std::string& text) override {
    // Closing the dialog answers Cancel.
    return Ask({caption,
                text,
                Icon::Information,
                {{"OK", DialogResult::Ok}, {"Cancel", DialogResult::Cancel}},
                DialogResult::Cancel});
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    // The result is true only for OK, and only then is `value` replaced.
    return Ask(InputBoxLayout(caption, prompt, value)) == DialogResult::Ok;
  }
  void SetCursor(Cursor cursor) override { SetScreenCursor(cursor); }
};

}  // namespace

std::unique_ptr<Dialogs> MakeDialogs() { return std::make_unique<FltkDialogs>(); }

}  // namespace plat::fltk
