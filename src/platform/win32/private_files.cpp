#include "platform/private_files.h"

#include <windows.h>

#include "full_path.h"

namespace plat {

NewFileResult WriteNewFile(const std::string& path, const std::string& bytes, bool /*ownerOnly*/) {
  const std::wstring full = win32::FullPath(path);
  const HANDLE file =
      CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS ? NewFileResult::Exists
                                                                                         : NewFileResult::Failed;
  DWORD written = 0;
  const bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size() && FlushFileBuffers(file);
  if (!CloseHandle(file) || !whole) {
    DeleteFileW(full.c_str());
    return NewFileResult::Failed;
  }
  return NewFileResult::Written;
}

}  // namespace plat
