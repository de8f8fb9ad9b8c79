// Choosing the user interface at run time. Windows always has a desktop;
// under Wine without an X display no visible window can be made, and the
// windows and dialogs then stay on the terminal, as on Linux without a
// display. The window's messages are dispatched by the platform's message
// loop together with those of the hidden windows of sockets and timers.
#include "../dialogs.h"
#include "../window.h"
#include "user_interface.h"

namespace plat {

bool StartUserInterface() {
  if (!win32::CanShowWindows()) return false;
  InstallDialogs(win32::MakeDialogs());
  InstallWindowFactory(win32::MakeWindow);
  return true;
}

}  // namespace plat
