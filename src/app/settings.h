// The per-user settings file: one JSON object of the keys below, read once when the main window is
// built and written back whole whenever a lasting value changes.
//
// The record keeps its keys in the order they entered it and never drops a key it does not know.
// Reading never fails (anything unreadable is an empty record) and a failed write is dropped, so the
// window keeps working on its record in memory either way.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The settings record: the file's one JSON object, keys in insertion order.
using AppSettings = nlohmann::ordered_json;

// The path of the settings file, "settings.json" in the per-user folder (UTF-8). Worked out once,
// when first used; not for use from other files' static initialisers.
extern const std::string& SETTINGS;

// For tests only: works SETTINGS out again from the current environment (LOCALAPPDATA, HOME).
// Not thread-safe; the program itself never calls it.
void reload_environment();

// How the window reads a stored value.
enum class SettingKind {
  text,    // a text, taken as stored
  choice,  // one of `choices`; anything else reads as the absent value
  whole,   // a number, cut toward zero and held between `lo` and `hi`
  flag,    // any JSON value, by its loose truth
  object,  // an object; anything else counts as absent
};

// One key of the settings file: its kind and the value that stands in while it is absent.
struct SettingKey {
  std::string_view key;
  SettingKind kind;
  nlohmann::ordered_json absent;          // null: no stored value (profile) or worked out by the caller (lang)
  std::vector<std::string_view> choices = {};  // kind choice only
  long long lo = 0;                       // kind whole only
  long long hi = 0;
};

// Every key the program reads or writes, in the order a first form save writes the form's keys.
const std::vector<SettingKey>& setting_keys();
// The table row of a key; nullptr for a key the program does not use.
const SettingKey* setting_key(std::string_view key);

// Reads SETTINGS; an empty record when the file is missing, unreadable, not strict UTF-8 (after
// a leading UTF-8 byte-order mark, which is skipped), not JSON, nested deeper than
// json_read::MAX_DEPTH, or not a JSON object.
AppSettings load_settings();
// Creates the per-user folder and replaces SETTINGS with the record; every failure is dropped.
void save_settings(const AppSettings& d);

// The same two on any path (tests, and the two above). save_settings_to says whether the new file
// is in place; the old file stays whole when it is not.
AppSettings load_settings_from(const std::string& path);
bool save_settings_to(const AppSettings& d, const std::string& path);
// For tests only: runs after the new text is written and before it replaces the file.
void set_save_hook_for_tests(std::function<void()> hook);

// The record from the file's bytes, by the rules of load_settings.
AppSettings parse_settings(std::string_view bytes);

// Where a settings file that cannot be read is kept: "settings.unreadable.json" beside it.
std::string unreadable_copy_path(const std::string& path);
// When the file at path holds bytes that cannot be read as a record (load_settings_from gives an
// empty record for them), copies it to unreadable_copy_path(path), replacing an older copy, so
// that the first save, which replaces the file, loses nothing; returns the copy's path. None when
// there is nothing to keep (absent, empty or readable) or the copy failed.
std::optional<std::string> keep_unreadable_settings(const std::string& path);
// The exact bytes save_settings writes: 2-space indent, raw UTF-8, CR LF, no final line end.
std::string settings_text(const AppSettings& d);

// Loose truth: null, false, 0, an empty text, an empty list and an empty object are false.
bool truthy(const nlohmann::ordered_json& v);

// A key's value as the window uses it, by the key's row: the stored value when it is of the row's
// kind (bounded, cut or checked against the choices), else the row's absent value.
//   cfg_text:  text and choice keys ("" for lang while it is absent or not "fa"/"en";
//              PRODUCT_URL for post_url while it is absent or empty)
//   cfg_int:   whole keys
//   cfg_flag:  flag keys, by loose truth of the stored value
QString cfg_text(const AppSettings& cfg, std::string_view key);
long long cfg_int(const AppSettings& cfg, std::string_view key);
bool cfg_flag(const AppSettings& cfg, std::string_view key);

}  // namespace app
