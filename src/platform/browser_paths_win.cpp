// Chrome on Windows: its per-user data under LOCALAPPDATA, its executable under the program
// folders or LOCALAPPDATA, started by CreateProcessW.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/wide_text_win.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/browser_paths.h"

namespace platform {

namespace {

// The variable's value; none when it is not set. A set but empty variable gives "".
std::optional<std::string> env(const wchar_t* name) {
  const wchar_t* v = _wgetenv(name);
  if (!v) return std::nullopt;
  return narrow(v);
}

// Joins path components with "\", as Windows writes them.
std::string join(std::string base, std::initializer_list<const char*> parts) {
  for (const char* p : parts) {
    const bool bare_drive = base.size() == 2 && base[1] == ':';
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && !bare_drive) base += '\\';
    base += p;
  }
  return base;
}

}  // namespace

std::string home_dir() {
  if (auto p = env(L"USERPROFILE")) return *p;
  auto drive = env(L"HOMEDRIVE");
  if (auto path = env(L"HOMEPATH")) return (drive ? *drive : std::string()) + *path;
  return {};
}

ChromeInstall chrome_install() {
  ChromeInstall out;
  // A variable that is set is taken as it stands, even when empty.
  auto local = env(L"LOCALAPPDATA");
  out.local = local ? *local : home_dir();
  out.label = "Google Chrome";
  out.root = join(out.local, {"Google", "Chrome", "User Data"});
  auto pf = env(L"PROGRAMFILES");
  auto pf86 = env(L"PROGRAMFILES(X86)");
  out.exe = {
      join(pf ? *pf : std::string("C:\\Program Files"), {"Google", "Chrome", "Application", "chrome.exe"}),
      join(pf86 ? *pf86 : std::string("C:\\Program Files (x86)"), {"Google", "Chrome", "Application", "chrome.exe"}),
      join(out.local, {"Google", "Chrome", "Application", "chrome.exe"}),
  };
  return out;
}

std::string path_compare_form(std::string_view p) {
  std::wstring w = widen(windows_normpath(p));
  if (w.empty()) return {};
  // Windows' own lower-case mapping for the invariant locale (LOCALE_NAME_INVARIANT is L"").
  int n = LCMapStringEx(L"", LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                        nullptr, 0);
  if (n <= 0) return narrow(w);
  std::wstring lower(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(L"", LCMAP_LOWERCASE, w.data(), static_cast<int>(w.size()), lower.data(), n, nullptr, nullptr,
                0);
  return narrow(lower);
}

// Chrome on Windows takes "--", "-" and "/" as switch prefixes, after trimming white space.
bool looks_like_switch(std::string_view arg) {
  arg = skip_leading_blanks(arg);
  return !arg.empty() && (arg[0] == '-' || arg[0] == '/');
}

void copy_file_times(const std::string& from, const std::string& to) {
  HANDLE src = CreateFileW(widen(from).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (src == INVALID_HANDLE_VALUE) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), from);
  FILETIME access{}, write{};
  const BOOL got = GetFileTime(src, nullptr, &access, &write);
  const DWORD got_error = GetLastError();
  CloseHandle(src);
  if (!got) throw std::system_error(static_cast<int>(got_error), std::system_category(), from);
  HANDLE dst = CreateFileW(widen(to).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dst == INVALID_HANDLE_VALUE) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), to);
  const BOOL set = SetFileTime(dst, nullptr, &access, &write);
  const DWORD set_error = GetLastError();
  CloseHandle(dst);
  if (!set) throw std::system_error(static_cast<int>(set_error), std::system_category(), to);
}

bool browser_running(const std::string& user_data_dir) {
  // Chrome holds "lockfile" open while it runs and has it deleted when the handle closes, at
  // its end or its crash.
  return GetFileAttributesW(widen(join(user_data_dir, {"lockfile"})).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::shared_ptr<const StartWatch> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(), "nothing to start");
  const std::wstring app = widen(argv[0]);
  std::wstring cmd = widen(windows_command_line(argv));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // No creation flags, no start-up window settings, no redirection, no inherited handles.
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "cannot start " + argv[0]);
  CloseHandle(pi.hThread);
  auto watch = std::make_shared<StartWatch>();
  watch->output_closed();  // nothing of its output is captured
  // The process handle is held only for the watch, and closed once it is over.
  const HANDLE process = pi.hProcess;
  try {
    std::thread([process, watch] {
      const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(StartWatch::kWatch);
      if (WaitForSingleObject(process, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code))
          watch->ended(code != 0, "exit code " + std::to_string(code));
      }
      CloseHandle(process);
    }).detach();
  } catch (...) {
    CloseHandle(process);
  }
  return watch;
}

}  // namespace platform
