// The form on a terminal: caption and headline printed once when it is
// shown, each painted control as a one-line text bar redrawn only when its
// percentage changes, or, when the output is not a terminal, as a plain line
// each time the percentage reaches another ten.
#include <algorithm>
#include <string>
#include <vector>

#include "console.h"
#include "window.h"

namespace plat {

namespace {

constexpr int kBarCells = 40;
constexpr int kNothingShown = -1;

class TerminalBar : public PaintedControl {
 public:
  explicit TerminalBar(TerminalOutput output) : output_(output) {}
  ~TerminalBar() override { EndLine(); }

  void Present(const TBitmap&, int percent) override {
    percent_ = std::clamp(percent, 0, 100);
    if (visible_) Draw();
  }

  void SetVisible(bool visible) {
    visible_ = visible;
    if (visible_)
      Draw();
    else
      EndLine();
  }

 private:
  void Draw() {
    if (percent_ == shown_) return;
    if (output_.interactive)
      DrawInPlace();
    else if (shown_ == kNothingShown || percent_ / 10 != shown_ / 10)
      std::fprintf(output_.stream, "%d%%\n", percent_);
    shown_ = percent_;
    std::fflush(output_.stream);
  }

  void DrawInPlace() {
    const int filled = percent_ * kBarCells / 100;
    std::fprintf(output_.stream, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(kBarCells - filled, ' ').c_str(), percent_);
    NoteOpenLine(output_.stream);
    if (percent_ == 100) EndLine();
  }

  // Later output (a message, the next program) starts on a line of its own.
  void EndLine() { EndOpenLine(output_.stream); }

  TerminalOutput output_;
  int percent_ = 0;
  int shown_ = kNothingShown;
  bool visible_ = false;
};

class TerminalWindow : public FormWindow {
 public:
  TerminalWindow(const FormDesc& desc, TerminalOutput output) : caption_(desc.Caption), output_(output) {}

  void AddLabel(const LabelDesc& label) override {
    // A shadowed title is the same text twice; it is printed once.
    if (std::find(headline_.begin(), headline_.end(), label.Caption) == headline_.end())
      headline_.push_back(label.Caption);
  }

  PaintedControl& AddPaintedControl(const TRect&) override {
    bars_.push_back(std::make_unique<TerminalBar>(output_));
    return *bars_.back();
  }

  void Show() override {
    if (visible_) return;
    if (!introduced_) {
      std::fprintf(output_.stream, "%s\n", caption_.c_str());
      for (const std::string& line : headline_) std::fprintf(output_.stream, "%s\n", line.c_str());
      introduced_ = true;
    }
    visible_ = true;
    for (auto& bar : bars_) bar->SetVisible(true);
    std::fflush(output_.stream);
  }

  void Hide() override {
    visible_ = false;
    for (auto& bar : bars_) bar->SetVisible(false);
  }

  bool Visible() const override { return visible_; }
  bool StaysOpenForTheUser() const override { return false; }

 private:
  std::string caption_;
  TerminalOutput output_;
  std::vector<std::string> headline_;
  std::vector<std::unique_ptr<TerminalBar>> bars_;
  bool visible_ = false;
  bool introduced_ = false;
};

}  // namespace

TerminalOutput StandardErrorOutput() { return {stderr, StandardErrorIsTerminal()}; }

std::unique_ptr<FormWindow> MakeTerminalWindow(const FormDesc& desc, TerminalOutput output) {
  return std::make_unique<TerminalWindow>(desc, output);
}

}  // namespace plat
