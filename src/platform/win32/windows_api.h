// The Win32 headers, for the Win32 implementation files only. Include it
// after the platform's own headers: <winsock2.h> defines FD_READ, WSAEINTR
// and the like as macros of the same values as the constants in sockets.h,
// and <windows.h> maps names such as PostMessage, DeleteFile, CreateFile,
// GetFileAttributes and GetProfileString to their A/W forms, which would
// rename the platform's own functions of those names. The W functions are
// called by name.
#pragma once

#include <winsock2.h>
#include <windows.h>

#undef CreateFile
#undef DeleteFile
#undef GetFileAttributes
#undef GetProfileString
#undef PostMessage
#undef SetCurrentDirectory
#undef GetCurrentDirectory
