// Built without a window toolkit: windows and dialogs stay on the terminal.
#include "../window.h"

namespace plat {

bool StartUserInterface() { return false; }

}  // namespace plat
