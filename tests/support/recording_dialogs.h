// Dialogs for tests: every text shown is recorded, every question gets the
// safe answer. Installed for the life of the object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace testing_support {

// Holds the texts in the order they were shown. Each one is recorded as the caption, a colon and a
// space, and then the text.
struct ShownDialogs {
  std::vector<std::string> messages;  // "caption: text"
  std::vector<std::string> errors;    // "caption: text"
};

// Appends shown messages and errors to a ShownDialogs it does not own. Each question gets the
// negative answer of its kind (No, Abort or Cancel), and InputBox reports that it was not
// confirmed, so no test waits on a prompt.
class RecordingDialogs : public plat::Dialogs {
 public:
  explicit RecordingDialogs(ShownDialogs* shown) : shown_(shown) {}
  void ShowMessage(const std::string& caption, const std::string& text) override {
    shown_->messages.push_back(caption + ": " + text);
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    shown_->errors.push_back(caption + ": " + text);
  }
  plat::DialogResult AskYesNoAll(const std::string&, const std::string&) override { return plat::DialogResult::No; }
  plat::DialogResult AskAbortRetryIgnore(const std::string&, const std::string&) override {
    return plat::DialogResult::Abort;
  }
  plat::DialogResult AskOkCancel(const std::string&, const std::string&) override {
    return plat::DialogResult::Cancel;
  }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  void SetCursor(plat::Cursor) override {}

 private:
  ShownDialogs* shown_;
};

class DialogRecorder {
 public:
  // The destructor installs terminal dialogs rather than whatever was installed before. shown
  // stays valid meanwhile because the destructor body runs before members are destroyed.
  DialogRecorder() { plat::InstallDialogs(std::make_unique<RecordingDialogs>(&shown)); }
  ~DialogRecorder() { plat::InstallDialogs(plat::MakeTerminalDialogs()); }
  DialogRecorder(const DialogRecorder&) = delete;
  DialogRecorder& operator=(const DialogRecorder&) = delete;

  ShownDialogs shown;
};

}  // namespace testing_support
