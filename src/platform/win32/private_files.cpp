/*
 * Creates a file only where none exists, optionally with a DACL that gives full access to the
 * current user alone. It writes and flushes the bytes, and deletes the file if the write, the
 * flush or the close fails. The descriptor is built as an SDDL string from the process token's
 * user SID. It is freed after CreateFileW, whether or not the file was created.
 */
#include "platform/private_files.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "full_path.h"

namespace plat {

namespace {

// A security descriptor whose protected DACL lets the current user alone in
// (nothing inherited from the folder); null when it cannot be made.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // This first call is expected to fail and only reports the buffer size that the user's SID
  // needs.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  LPWSTR sid = nullptr;
  if (!known || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return nullptr;
  // P protects the DACL from inheritance, and the single ACE allows FA, full access, to that SID.
  const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  return descriptor;
}

}  // namespace

NewFileResult WriteNewFile(const std::string& path, const std::string& bytes, bool ownerOnly) {
  const std::wstring full = win32::FullPath(path);
  PSECURITY_DESCRIPTOR descriptor = ownerOnly ? OwnerOnlyDescriptor() : nullptr;
  if (ownerOnly && !descriptor) return NewFileResult::Failed;
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  const HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE, 0, ownerOnly ? &security : nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // Taken at once, before LocalFree can change the last error.
  const DWORD error = GetLastError();
  if (descriptor) LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE)
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::Exists : NewFileResult::Failed;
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
