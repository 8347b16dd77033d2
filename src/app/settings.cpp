#include "app/settings.h"

#include "app/meta.h"
#include "json_read/json_read.h"
#include "platform/browser_paths.h"
#include "platform/utf8_path.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace app {

namespace fs = std::filesystem;
using platform::u8path;
using platform::u8string;

namespace {

// The per-user folder, as the browsers module works it out (that module's constant may not be
// bound yet while this file's constants are initialised, so the same rule is applied here).
std::string compute_settings_path() {
  return u8string(u8path(platform::chrome_install().local) / "Olvenstra" / "Boardlift" / "settings.json");
}

std::string& settings_path() {
  static std::string path = compute_settings_path();
  return path;
}

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i < len; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += len;
  }
  return true;
}

const nlohmann::ordered_json* stored(const AppSettings& cfg, std::string_view key) {
  if (!cfg.is_object()) return nullptr;
  const auto it = cfg.find(std::string(key));
  return it == cfg.end() ? nullptr : &*it;
}

QString text_of(const nlohmann::ordered_json& v) {
  return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

}  // namespace

const std::string& SETTINGS = settings_path();

void reload_environment() { settings_path() = compute_settings_path(); }

const std::vector<SettingKey>& setting_keys() {
  using K = SettingKind;
  using J = nlohmann::ordered_json;
  static const std::vector<SettingKey> keys = {
      {"url", K::text, ""},
      {"folder", K::text, ""},
      {"limit", K::whole, 100, {}, 0, 100000},
      {"delay", K::whole, 1, {}, 0, 60},
      {"lang", K::choice, "", {"fa", "en"}},
      {"content", K::choice, "both", {"images", "videos", "both"}},
      {"mode", K::choice, "show", {"show", "background"}},
      {"hide_tray", K::flag, true},
      {"proxy_mode", K::choice, "system", {"system", "direct", "custom"}},
      {"proxy_custom", K::text, ""},
      {"browser", K::text, "chrome"},
      {"profile", K::object, J()},
      {"tour_done", K::flag, false},
      {"lang_asked", K::flag, false},
      {"runs", K::whole, 0, {}, 0, 1000000000},
      {"reviewed", K::flag, false},
      {"review_due", K::whole, 2, {}, 0, 1000000000},
      {"post_url", K::text, meta::PRODUCT_URL},
  };
  return keys;
}

const SettingKey* setting_key(std::string_view key) {
  for (const SettingKey& k : setting_keys())
    if (k.key == key) return &k;
  return nullptr;
}

bool truthy(const nlohmann::ordered_json& v) {
  switch (v.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
      return false;
    case nlohmann::ordered_json::value_t::boolean:
      return v.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case nlohmann::ordered_json::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case nlohmann::ordered_json::value_t::number_float:
      return v.get<double>() != 0.0;
    case nlohmann::ordered_json::value_t::string:
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
    case nlohmann::ordered_json::value_t::binary:
      return !v.empty() && !(v.is_string() && v.get_ref<const std::string&>().empty());
  }
  return false;
}

QString cfg_text(const AppSettings& cfg, std::string_view key) {
  const SettingKey* row = setting_key(key);
  const QString absent = row ? text_of(row->absent) : QString();
  const auto* v = stored(cfg, key);
  if (!v || !v->is_string()) return absent;
  const QString text = text_of(*v);
  if (text.isEmpty()) return absent;
  if (row && row->kind == SettingKind::choice) {
    for (std::string_view c : row->choices)
      if (text == QLatin1String(c.data(), static_cast<qsizetype>(c.size()))) return text;
    return absent;
  }
  return text;
}

long long cfg_int(const AppSettings& cfg, std::string_view key) {
  const SettingKey* row = setting_key(key);
  const long long absent = row && row->absent.is_number() ? row->absent.get<long long>() : 0;
  const auto* v = stored(cfg, key);
  if (!v || !v->is_number()) return absent;
  const long long lo = row && row->kind == SettingKind::whole ? row->lo : LLONG_MIN;
  const long long hi = row && row->kind == SettingKind::whole ? row->hi : LLONG_MAX;
  if (v->is_number_float()) {
    const double d = std::trunc(v->get<double>());
    if (std::isnan(d)) return absent;
    if (d <= static_cast<double>(lo)) return lo;
    if (d >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(d);
  }
  if (v->is_number_unsigned()) {
    const std::uint64_t u = v->get<std::uint64_t>();
    return u >= static_cast<std::uint64_t>(hi) ? hi : std::max(lo, static_cast<long long>(u));
  }
  return std::clamp(v->get<long long>(), lo, hi);
}

bool cfg_flag(const AppSettings& cfg, std::string_view key) {
  if (const auto* v = stored(cfg, key)) return truthy(*v);
  const SettingKey* row = setting_key(key);
  return row && truthy(row->absent);
}

namespace {

// The record the bytes hold; none when they hold none (the file cannot be read).
std::optional<AppSettings> read_record(std::string_view bytes) {
  // A leading byte-order mark says the text is UTF-8 (older editors write one): it is skipped.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!valid_utf8(bytes)) return std::nullopt;
  // Nested deeper than the reader's bound, a record could be read but never written again: every
  // save (and every copy of a deep value) would recurse once per level and end the program.
  std::optional<AppSettings> d = json_read::parse(bytes);
  if (!d || !d->is_object()) return std::nullopt;
  return d;
}

// The file's bytes; none when it is absent or cannot be read.
std::optional<QByteArray> file_bytes(const std::string& path) {
  QFile in(QString::fromStdString(path));
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

std::string_view view(const QByteArray& b) { return {b.constData(), static_cast<size_t>(b.size())}; }

}  // namespace

AppSettings parse_settings(std::string_view bytes) {
  std::optional<AppSettings> d = read_record(bytes);
  return d ? std::move(*d) : AppSettings::object();
}

std::string unreadable_copy_path(const std::string& path) {
  return u8string(u8path(path).parent_path() / "settings.unreadable.json");
}

std::optional<std::string> keep_unreadable_settings(const std::string& path) {
  try {
    const std::optional<QByteArray> bytes = file_bytes(path);
    // Absent, empty (it holds nothing to lose) or readable: nothing to keep.
    if (!bytes || bytes->isEmpty() || read_record(view(*bytes))) return std::nullopt;
    const std::string copy = unreadable_copy_path(path);
    QSaveFile out(QString::fromStdString(copy));
    if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // as the file itself
    if (out.write(*bytes) != bytes->size()) {
      out.cancelWriting();
      return std::nullopt;
    }
    if (!out.commit()) return std::nullopt;
    return copy;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string settings_text(const AppSettings& d) {
  const std::string lf = d.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

AppSettings load_settings_from(const std::string& path) {
  try {
    const std::optional<QByteArray> bytes = file_bytes(path);
    if (!bytes) return AppSettings::object();
    return parse_settings(view(*bytes));
  } catch (const std::exception&) {
    return AppSettings::object();
  }
}

namespace {
std::function<void()>& save_hook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void set_save_hook_for_tests(std::function<void()> hook) { save_hook() = std::move(hook); }

bool save_settings_to(const AppSettings& d, const std::string& path) {
  try {
    // The whole text first: a record that cannot be written leaves the file untouched.
    const std::string text = settings_text(d);
    std::error_code ec;
    fs::create_directories(u8path(path).parent_path(), ec);
    if (ec) return false;
    // Written beside the file and moved over it in one step: a crash or a full disk leaves the old
    // file whole rather than a cut-off one that would reset every setting.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) return false;
    // It may hold a proxy password: for its owner's eyes only.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
      out.cancelWriting();
      return false;
    }
    if (save_hook()) save_hook()();
    return out.commit();
  } catch (const std::exception&) {
    return false;
  }
}

AppSettings load_settings() { return load_settings_from(SETTINGS); }

void save_settings(const AppSettings& d) { save_settings_to(d, SETTINGS); }

}  // namespace app
