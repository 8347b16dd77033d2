/*
 * Looks for proxies in the process environment first and in the user's registry settings only when
 * that gives an empty table. Both sources are read as UTF-16 and narrowed to UTF-8 before the
 * shared parsers see them. A source that cannot be read counts as having no entries, so a failure
 * ends in an empty table.
 */
#include "platform/system_proxy.h"

#include <windows.h>

#include "platform/wide_text_win.h"

namespace platform {

namespace {

std::vector<std::pair<std::string, std::string>> environment() {
  std::vector<std::pair<std::string, std::string>> env;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return env;
  // The block is a run of zero-terminated strings closed by an empty one, hence the step of length
  // plus one.
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    std::size_t eq = entry.find(L'=', 1);  // names like "=C:" start with '='
    if (eq == std::wstring::npos) continue;
    env.emplace_back(narrow(std::wstring_view(entry).substr(0, eq)),
                     narrow(std::wstring_view(entry).substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

ProxyTable internet_settings() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return {};
  DWORD enable = 0, size = sizeof enable, type = 0;
  LONG rc = RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&enable), &size);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || enable == 0) {
    RegCloseKey(key);
    return {};
  }
  DWORD bytes = 0;
  rc = RegQueryValueExW(key, L"ProxyServer", nullptr, &type, nullptr, &bytes);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    RegCloseKey(key);
    return {};
  }
  // One character more than the reported size: registry text may be stored without its closing
  // zero, and the spare one stays zero. Twenty bytes give eleven characters, and wcsnlen below
  // cuts the text at the first zero.
  std::wstring server(bytes / sizeof(wchar_t) + 1, L'\0');
  rc = RegQueryValueExW(key, L"ProxyServer", nullptr, &type, reinterpret_cast<BYTE*>(server.data()), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return {};
  server.resize(wcsnlen(server.c_str(), server.size()));
  return proxies_from_internet_settings(true, narrow(server));
}

}  // namespace

ProxyTable system_proxies() {
  ProxyTable table = proxies_from_environment(environment());
  if (!table.empty()) return table;
  return internet_settings();
}

}  // namespace platform
