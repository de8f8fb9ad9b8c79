// Full paths for the Win32 functions that want one.
#pragma once

#include <string>

namespace plat::win32 {

// The full path of `path` ("" stands for the current directory), with
// backslashes; empty when the system cannot make one.
std::wstring FullPath(const std::string& path);

// The root of the volume holding `path` ("C:\\" or a mount folder), with its
// trailing backslash; empty when the system cannot tell.
std::wstring VolumeRoot(const std::string& path);

}  // namespace plat::win32
