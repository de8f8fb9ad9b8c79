// What a dialog that a window implementation builds itself shows, and what
// each of its buttons answers. The implementations lay it out in their own
// toolkits; the questions and their answers are the same on every platform.
#pragma once

#include <string>
#include <vector>

#include "dialogs.h"

namespace plat {

enum class DialogIcon { Absent, Information, Question, Error };

struct DialogButton {
  const char* label;  // '&' marks the keyboard shortcut
  DialogResult result;
};

struct DialogLayout {
  std::string caption;
  std::string text;
  DialogIcon icon = DialogIcon::Absent;
  std::vector<DialogButton> buttons;  // the first is the default (Enter)
  DialogResult whenClosed = DialogResult::Cancel;  // Escape, or the window closed
  // An edit field showing this value; the edited text is put back when the
  // answer is OK.
  std::string* input = nullptr;
};

// Yes / No / No to all / Yes to all; closing the dialog answers No.
inline DialogLayout YesNoAllLayout(const std::string& caption, const std::string& text) {
  return {caption,
          text,
          DialogIcon::Question,
          {{"&Yes", DialogResult::Yes},
           {"&No", DialogResult::No},
           {"N&o to all", DialogResult::NoToAll},
           {"Yes to &all", DialogResult::YesToAll}},
          DialogResult::No};
}

// The prompt above an edit field with `value`, OK and Cancel.
inline DialogLayout InputBoxLayout(const std::string& caption, const std::string& prompt, std::string& value) {
  return {caption,
          prompt,
          DialogIcon::Absent,
          {{"OK", DialogResult::Ok}, {"Cancel", DialogResult::Cancel}},
          DialogResult::Cancel,
          &value};
}

}  // namespace plat
