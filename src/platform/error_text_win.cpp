/*
 * Turns Windows and C runtime error numbers into UTF-8 by fetching the wide message and narrowing
 * it, with "error N" as the fallback when no text comes back.
 */
#include "platform/error_text.h"

#include <windows.h>

#include "platform/wide_text_win.h"

#include <cwchar>
#include <string.h>

namespace platform {

namespace {

std::string without_line_break(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// The system's message for a Windows error code, in the user's language.
std::string system_text(DWORD code) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the call stores a buffer of its own in buf, hence the cast of buf's
  // address and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 in the text, since no
  // arguments are passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
  std::string s = n && buf ? narrow({buf, n}) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  return without_line_break(s);
}

}  // namespace

std::string errno_text(int err) {
  wchar_t buf[512];
  if (_wcserror_s(buf, sizeof buf / sizeof buf[0], err) != 0) return "error " + std::to_string(err);
  return without_line_break(narrow(buf));
}

std::string error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return system_text(static_cast<DWORD>(ec.value()));
  if (ec.category() == std::generic_category()) return errno_text(ec.value());
  return ec.message();
}

}  // namespace platform
