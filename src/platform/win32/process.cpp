#include "platform/process.h"

#include <vector>

#include "wide.h"
#include "windows_api.h"

#include <shellapi.h>

namespace plat {

std::string ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    // A path that fills the buffer may have been cut short.
    if (length < buffer.size()) return win32::Narrow(buffer.data(), static_cast<int>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide && i < count; ++i) arguments.push_back(win32::Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

// As WinExec does it: the command line goes to the new process as it is, and
// the system finds the program (the first word; quotes group) by its own
// order: the directory of this program, the current directory, the system
// directories, then PATH, trying ".exe" on a name without an extension.
// Unlike WinExec it does not wait for the new program to take input: the
// caller goes on (or ends) without it.
bool StartProgram(const std::string& commandLine, int showMode) { return StartProgramFile("", commandLine, showMode); }

// With a path, the system runs that file and searches for nothing; the
// command line still goes to the program as it is.
bool StartProgramFile(const std::string& path, const std::string& commandLine, int showMode) {
  if (commandLine.find_first_not_of(" \t") == std::string::npos) return false;
  const std::wstring application = win32::Widen(path);
  std::wstring command = win32::Widen(commandLine);  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showMode);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.empty() ? nullptr : application.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process))
    return false;
  // Wine starts a Linux program as asked but gives no process for it: the
  // process handle comes back null and the thread handle undefined, and
  // closing that would close whatever handle of ours bears its value.
  if (process.hProcess) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return true;
}

std::uint64_t AvailablePhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

}  // namespace plat
