// Dialogs on the terminal: texts on stderr, answers read from stdin when it
// is a terminal, the safe default of each kind otherwise.
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "dialogs.h"

namespace plat {

namespace {

struct Choice {
  const char* key;  // what the user types
  const char* label;
  DialogResult result;
};

bool Interactive() { return StandardInputIsTerminal(); }

void Print(const std::string& caption, const std::string& text) {
  // Ends a progress bar's open line first, so the text starts on a line of its own.
  EndOpenLine(stderr);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

DialogResult Ask(const std::string& caption, const std::string& text, const std::vector<Choice>& choices,
                 DialogResult safeDefault) {
  Print(caption, text);
  // Checked on each call. Without a terminal the text is still printed and the safe default is
  // answered at once.
  if (!Interactive()) return safeDefault;
  for (;;) {
    std::string prompt;
    // For yes/no/all this gives "(y = Yes, n = No, N = No to all, A = Yes to all)? ".
    for (const Choice& c : choices) prompt += std::string(prompt.empty() ? "" : ", ") + c.key + " = " + c.label;
    std::fprintf(stderr, "(%s)? ", prompt.c_str());
    std::fflush(stderr);
    std::string answer;
    // End of input answers the safe default. Keys are case-sensitive ("n" is No, "N" is No to
    // all), and an answer that matches no key exactly asks again.
    if (!std::getline(std::cin, answer)) return safeDefault;
    for (const Choice& c : choices)
      if (answer == c.key) return c.result;
  }
}

class TerminalDialogs : public Dialogs {
 public:
  void ShowMessage(const std::string& caption, const std::string& text) override { Print(caption, text); }
  void ShowError(const std::string& caption, const std::string& text) override { Print(caption, text); }
  DialogResult AskYesNoAll(const std::string& caption, const std::string& text) override {
    return Ask(caption, text,
               {{"y", "Yes", DialogResult::Yes},
                {"n", "No", DialogResult::No},
                {"N", "No to all", DialogResult::NoToAll},
                {"A", "Yes to all", DialogResult::YesToAll}},
               DialogResult::No);
  }
  DialogResult AskAbortRetryIgnore(const std::string& caption, const std::string& text) override {
    return Ask(caption, text,
               {{"a", "Abort", DialogResult::Abort},
                {"r", "Retry", DialogResult::Retry},
                {"i", "Ignore", DialogResult::Ignore}},
               DialogResult::Abort);
  }
  DialogResult AskOkCancel(const std::string& caption, const std::string& text) override {
    return Ask(caption, text, {{"o", "OK", DialogResult::Ok}, {"c", "Cancel", DialogResult::Cancel}},
               DialogResult::Cancel);
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    Print(caption, prompt);
    // Without a terminal, or at end of input, `value` is left as it was.
    if (!Interactive()) return false;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    // An empty line counts as a confirmed, empty value.
    value = answer;
    return true;
  }
  // Does nothing: a terminal has no cursor shape to change.
  void SetCursor(Cursor) override {}
};

}  // namespace

// The default behind CurrentDialogs until InstallDialogs replaces it.
std::unique_ptr<Dialogs> MakeTerminalDialogs() { return std::make_unique<TerminalDialogs>(); }

}  // namespace plat
