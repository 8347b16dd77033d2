// Helpers private to the browsers module: UTF-8 paths and reading Chrome's JSON files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "browsers/browsers.h"
#include "platform/utf8_path.h"

namespace browsers::detail {

namespace fs = std::filesystem;

using platform::u8path;
inline std::string u8str(const fs::path& p) { return platform::u8string(p); }

// The deepest nesting of lists and objects read from Chrome's files and the helper's manifest:
// the bound of Chrome's own JSON reader, so no file that Chrome reads is refused here.
inline constexpr int CHROME_MAX_DEPTH = 200;

// The file parsed as UTF-8 JSON, keys in the file's order; none when it is absent, unreadable,
// not UTF-8, not JSON or nested deeper than CHROME_MAX_DEPTH. Every JSON file of this module
// is read through it.
std::optional<json> read_json(const fs::path& file);

// Whether a JSON value counts as empty: absent (nullptr), null, false, zero, "", [] or {}.
bool is_empty(const json* v);

// The member of an object; nullptr when absent. obj must be an object.
const json* member(const json& obj, const char* key);

}  // namespace browsers::detail
