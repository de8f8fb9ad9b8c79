// What the Win32 message loop offers the other Win32 services: the hidden
// window behind a target, for the calls that post to a window themselves
// (WSAAsyncSelect, WSAAsyncGetHostByName). Include after the platform's own
// headers, like windows_api.h.
#pragma once

#include "../messages.h"
#include "windows_api.h"

namespace plat::win32 {

// The target's window, or null when the target does not exist.
HWND WindowOfTarget(TargetId target);

}  // namespace plat::win32
