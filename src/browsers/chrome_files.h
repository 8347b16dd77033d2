// Helpers private to the browsers module: UTF-8 paths and reading Chrome's JSON files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "browsers/browsers.h"

namespace browsers::detail {

namespace fs = std::filesystem;

// A UTF-8 text as a path (on Windows a plain std::string would be taken in the ANSI code page).
inline fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
inline std::string u8str(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// The file parsed as UTF-8 JSON, keys in the file's order; none when it is absent, unreadable,
// not UTF-8 or not JSON.
std::optional<json> read_json(const fs::path& file);

// Whether a JSON value counts as empty: absent (nullptr), null, false, zero, "", [] or {}.
bool is_empty(const json* v);

// The member of an object; nullptr when absent. obj must be an object.
const json* member(const json& obj, const char* key);

}  // namespace browsers::detail
