// The program folder on Windows (the module path made final by GetFinalPathNameByHandleW) and
// the process's explicit application user model ID (shell32, looked up at run time).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/wide_text_win.h"

#include <string>
#include <string_view>

#include "platform/program_dir.h"

namespace platform {

namespace {

// The full path of the running executable as the loader knows it (links not resolved).
std::wstring module_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

// The final path of an existing file (links and junctions resolved), without the "\\?\" prefix
// the call adds; empty when it cannot be worked out.
std::wstring final_path(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring out;
  DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n > 0) {
    out.resize(n);
    n = GetFinalPathNameByHandleW(h, out.data(), n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    out.resize(n < out.size() ? n : 0);
  }
  CloseHandle(h);
  const std::wstring_view unc = L"\\\\?\\UNC\\";
  const std::wstring_view local = L"\\\\?\\";
  if (out.compare(0, unc.size(), unc) == 0) return L"\\\\" + out.substr(unc.size());
  if (out.compare(0, local.size(), local) == 0) return out.substr(local.size());
  return out;
}

}  // namespace

std::string program_dir() {
  const std::wstring exe = module_path();
  if (exe.empty()) return {};
  std::wstring path = final_path(exe);
  if (path.empty()) path = exe;
  const auto sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return {};
  std::wstring dir = path.substr(0, sep);
  if (dir.size() == 2 && dir[1] == L':') dir += L'\\';  // a program at the root of a drive
  return narrow(dir);
}

void set_app_user_model_id(const std::string& id) {
  // Looked up at run time: a shell32 without the function leaves the ID unset.
  using SetId = HRESULT(WINAPI*)(PCWSTR);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  if (!shell) return;
  auto fn = reinterpret_cast<SetId>(
      reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
  if (fn) {
    const std::wstring wide = widen(id);
    fn(wide.c_str());  // the result does not change what the program does
  }
  // shell32 stays loaded: the ID belongs to the process from now on.
}

}  // namespace platform
