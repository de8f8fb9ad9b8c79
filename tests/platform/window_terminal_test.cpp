#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/window.h"
#include "support/temp_dir.h"

namespace plat {
namespace {

// Captures what the terminal window writes. A file of the test's own: a
// temporary file of the C library goes to the root of the drive on Windows,
// where a user may not write.
class Capture {
 public:
  Capture() : file_(std::fopen((dir_ / "out").c_str(), "w+b")) {}
  ~Capture() { std::fclose(file_); }
  std::FILE* File() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  testing_support::TempDir dir_;
  std::FILE* file_;
};

const std::string kIntro = "Atualizar versão (Bremtalor) v 1\nAtualizando versão\n";

std::string Bar(int filledCells, int percent) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "] %3d%%", percent);
  return "\r[" + std::string(filledCells, '#') + std::string(40 - filledCells, ' ') + tail;
}

struct Case {
  const char* name;
  bool interactive;
  std::string expected;
};

// The window as the updater builds it, shown, then the gauge's repaints of a
// download: a percentage may repeat (a new maximum repaints) and jump.
std::string ShortDownload(bool interactive) {
  Capture out;
  {
    auto window = MakeTerminalWindow({"Atualizar versão (Bremtalor) v 1", 368, 151, clBtnFace}, {out.File(), interactive});
    const TFont headline{"Bookman Old Style", -27, true, clRed};
    window->AddLabel({48, 19, "Atualizando versão", headline, false});
    window->AddLabel({47, 18, "Atualizando versão", headline, true});
    PaintedControl& gauge = window->AddPaintedControl({16, 72, 345, 89});
    const TBitmap image(329, 17);
    gauge.Present(image, 0);  // painted before the window is shown
    window->Show();
    for (int percent : {0, 5, 9, 10, 10, 37, 100}) gauge.Present(image, percent);
    window->Hide();
    window->Show();  // the introduction is not repeated
  }
  return out.Text();
}

TEST(TerminalWindow, ShowsTitleAndHeadlineOnceAndTheGaugeOnlyWhenItChanges) {
  const Case cases[] = {
      {"log: a line each time another ten is reached", false, kIntro + "0%\n10%\n37%\n100%\n"},
      {"terminal: the bar redrawn in place, the line ended when full", true,
       kIntro + Bar(0, 0) + Bar(2, 5) + Bar(3, 9) + Bar(4, 10) + Bar(14, 37) + Bar(40, 100) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortDownload(c.interactive), c.expected);
  }
}

TEST(TerminalWindow, HidingEndsAnOpenBarLine) {
  Capture out;
  auto window = MakeTerminalWindow({"T", 368, 151, clBtnFace}, {out.File(), true});
  PaintedControl& gauge = window->AddPaintedControl({0, 0, 10, 10});
  window->Show();
  gauge.Present(TBitmap(10, 10), 50);
  window->Hide();
  EXPECT_EQ(out.Text(), "T\n" + Bar(0, 0) + Bar(20, 50) + "\n");
}

}  // namespace
}  // namespace plat
