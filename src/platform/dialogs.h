// Modal dialogs and the screen cursor. The program asks through this
// interface; the terminal implementation answers from the terminal (or takes
// the safe default without one) and the window implementation shows real
// modal dialogs while sockets and timers keep being served.
#pragma once

#include <memory>
#include <string>

namespace plat {

enum class DialogResult { Ok, Cancel, Abort, Retry, Ignore, Yes, No, NoToAll, YesToAll };

enum class Cursor { Arrow, HourGlass };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with one OK button; the caption is the application title.
  virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
  // The application's error box.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  // Yes / No / No to all / Yes to all. Safe default: No.
  virtual DialogResult AskYesNoAll(const std::string& caption, const std::string& text) = 0;
  // Abort / Retry / Ignore. Safe default: Abort.
  virtual DialogResult AskAbortRetryIgnore(const std::string& caption, const std::string& text) = 0;
  // OK / Cancel. Safe default: Cancel.
  virtual DialogResult AskOkCancel(const std::string& caption, const std::string& text) = 0;
  // An input box with an edit value; false when not confirmed (safe default).
  virtual bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  virtual void SetCursor(Cursor cursor) = 0;
};

// The dialogs in use; the terminal implementation until another is installed.
Dialogs& CurrentDialogs();
void InstallDialogs(std::unique_ptr<Dialogs> dialogs);

// Texts on stderr; answers from the terminal when stdin is one, otherwise the
// safe default of each kind.
std::unique_ptr<Dialogs> MakeTerminalDialogs();

}  // namespace plat
