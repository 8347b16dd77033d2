#include "platform/command_search.h"

#include <windows.h>

#include "platform/wide_text_win.h"

#include <string_view>
#include <vector>

namespace platform {

namespace {

// The value of an environment variable, or nullopt when it is not set.
std::optional<std::wstring> env(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring v(n, L'\0');
  DWORD got = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(got);
  return v;
}

std::vector<std::wstring> split(std::wstring_view s, wchar_t sep) {
  std::vector<std::wstring> out;
  while (true) {
    auto pos = s.find(sep);
    std::wstring_view item = s.substr(0, pos);
    if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"')
      item = item.substr(1, item.size() - 2);
    if (!item.empty()) out.emplace_back(item);
    if (pos == std::wstring_view::npos) break;
    s.remove_prefix(pos + 1);
  }
  return out;
}

bool iequals(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// PATHEXT's extensions in order, keeping only those that CreateProcess starts directly: a batch
// file would be run by cmd.exe, which parses its arguments again (and they carry URLs from the
// web), so .bat and .cmd files are never taken.
std::vector<std::wstring> program_extensions() {
  auto pathext = env(L"PATHEXT");
  std::wstring list = pathext && !pathext->empty() ? *pathext : L".COM;.EXE;.BAT;.CMD";
  std::vector<std::wstring> out;
  for (auto& ext : split(list, L';')) {
    if (iequals(ext, L".exe") || iequals(ext, L".com")) out.push_back(ext);
  }
  return out;
}

bool is_file(const std::wstring& p) {
  DWORD attrs = GetFileAttributesW(p.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::optional<std::string> find_command(const std::string& name) {
  std::vector<std::wstring> folders{L"."};
  if (auto path = env(L"PATH")) {
    for (auto& f : split(*path, L';')) folders.push_back(f);
  }
  const auto exts = program_extensions();
  const std::wstring wname = widen(name);
  for (const auto& folder : folders) {
    std::wstring dir = folder;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    for (const auto& ext : exts) {
      std::wstring candidate = dir + wname + ext;
      if (is_file(candidate)) return narrow(candidate);
    }
  }
  return std::nullopt;
}

unsigned long no_window_creation_flags() { return CREATE_NO_WINDOW; }

}  // namespace platform
