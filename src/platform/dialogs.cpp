#include "dialogs.h"

#include <utility>

namespace plat {

namespace {

// Made on first use. InstallDialogs destroys the previous dialogs, so a reference taken from
// CurrentDialogs before it dangles.
std::unique_ptr<Dialogs>& Installed() {
  static std::unique_ptr<Dialogs> dialogs = MakeTerminalDialogs();
  return dialogs;
}

}  // namespace

Dialogs& CurrentDialogs() { return *Installed(); }

void InstallDialogs(std::unique_ptr<Dialogs> dialogs) { Installed() = std::move(dialogs); }

}  // namespace plat
