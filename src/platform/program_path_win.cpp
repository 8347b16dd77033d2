/*
 * Asks the loader for the executable's path, resolves its links and returns the folder as UTF-8.
 */
#include "platform/program_path.h"

#include "platform/utf8_path.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

std::string program_dir() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A result that fills the buffer was cut short, so it grows and asks again.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::canonical(std::filesystem::path(buf), ec);
  // An unresolved path still names the folder.
  if (ec) exe = std::filesystem::path(buf);
  return u8string(exe.parent_path());
}

}  // namespace platform
