// Chrome discovery, its profiles, launching it in a profile, and the service's canonical links.
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "browsers/browsers.h"
#include "browsers/chrome_files.h"
#include "json_read/json_read.h"
#include "platform/browser_paths.h"

namespace browsers {

using detail::is_empty;
using detail::member;
using detail::u8path;
using detail::u8str;

namespace {

// The service's hosts: links of the service are moved onto kMainHost.
constexpr const char* kComDomain = "pinterest.com";
constexpr const char* kFrDomain = "pinterest.fr";
constexpr const char* kDottedName = ".pinterest.";
constexpr const char* kMainHost = "www.pinterest.com";

struct Constants {
  std::string local;
  std::string app_dir;
  BrowserTable browsers;
};

Constants compute() {
  const platform::ChromeInstall found = platform::chrome_install();
  Constants c;
  c.local = found.local;
  c.app_dir = u8str(u8path(found.local) / "Olvenstra" / "Boardlift");
  c.browsers = {{"chrome", Browser{found.label, found.root, found.exe, "chrome://extensions"}}};
  return c;
}

Constants& constants() {
  static Constants c = compute();
  return c;
}

}  // namespace

const std::string& LOCAL = constants().local;
const std::string& APP_DIR = constants().app_dir;
const BrowserTable& BROWSERS = constants().browsers;

void reload_environment() { constants() = compute(); }

const Browser& browser_entry(const std::string& browser) {
  for (const auto& [key, entry] : constants().browsers)
    if (key == browser) return entry;
  throw std::out_of_range("unknown browser: " + browser);
}

std::optional<json> parse_chrome_file(std::string_view bytes) {
  // Text that is not UTF-8 inside strings, is not JSON, or nests deeper than Chrome's own reader
  // goes (so that every file Chrome reads is read here too) counts as unreadable.
  return json_read::parse(bytes, detail::CHROME_MAX_DEPTH);
}

namespace detail {

std::optional<json> read_json(const fs::path& file) {
  QFile f(QString::fromStdU16String(file.u16string()));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return parse_chrome_file(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool is_empty(const json* v) {
  if (!v) return true;
  switch (v->type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return true;
    case json::value_t::boolean:
      return !v->get<bool>();
    case json::value_t::number_integer:
      return v->get<std::int64_t>() == 0;
    case json::value_t::number_unsigned:
      return v->get<std::uint64_t>() == 0;
    case json::value_t::number_float:
      return v->get<double>() == 0.0;
    case json::value_t::string:
      return v->get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object:
    case json::value_t::binary:
      return v->empty();
  }
  return true;
}

const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace detail

std::optional<std::string> exe_path(const std::string& browser) {
  for (const std::string& cand : browser_entry(browser).exe) {
    std::error_code ec;
    if (std::filesystem::exists(u8path(cand), ec)) return cand;
  }
  return std::nullopt;
}

std::vector<std::string> available_browsers() {
  std::vector<std::string> out;
  for (const auto& [key, entry] : constants().browsers)
    if (exe_path(key)) out.push_back(key);
  return out;
}

namespace {

// "Local State" of the browser; none when it is missing, unreadable, not JSON or not an object.
std::optional<json> local_state(const std::string& root) {
  auto doc = detail::read_json(u8path(root) / "Local State");
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// The "profile" object of "Local State": an empty object when absent, none when not an object.
const json* profile_section(const json& state) {
  static const json empty = json::object();
  const json* p = member(state, "profile");
  if (!p) return &empty;
  return p->is_object() ? p : nullptr;
}

// A non-empty text member, or none.
std::optional<std::string> text_member(const json& obj, const char* key) {
  const json* v = member(obj, key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

std::vector<ProfileEntry> list_profiles(const std::string& browser) {
  const std::string root = browser_entry(browser).root;
  std::vector<ProfileEntry> out;
  auto state = local_state(root);
  const json* profile = state ? profile_section(*state) : nullptr;
  const json* cache = profile ? member(*profile, "info_cache") : nullptr;
  if (cache && cache->is_object()) {
    for (const auto& [d, v] : cache->items()) {
      std::error_code ec;
      if (!std::filesystem::is_directory(u8path(root) / u8path(d), ec)) continue;
      std::string name = d;
      std::optional<std::string> account;
      if (v.is_object()) {  // Chrome writes objects; anything else shows the folder name alone
        if (auto n = text_member(v, "name")) name = *n;
        account = text_member(v, "user_name");
      }
      std::string display = name;
      if (account) display += " \u2014 " + *account;
      display += "  [" + d + "]";
      out.push_back({d, display});
    }
  }
  // "Default" first, then by the display text lower-cased, compared code point by code point.
  auto key = [](const ProfileEntry& e) {
    return std::make_pair(e.folder != "Default", QString::fromStdString(e.display).toLower().toUcs4());
  };
  std::stable_sort(out.begin(), out.end(), [&](const ProfileEntry& a, const ProfileEntry& b) { return key(a) < key(b); });
  if (out.empty()) out.push_back({"Default", "Default"});
  return out;
}

std::string last_used_profile(const std::string& browser) {
  try {
    auto state = local_state(browser_entry(browser).root);
    const json* profile = state ? profile_section(*state) : nullptr;
    if (profile)
      if (auto last = text_member(*profile, "last_used")) return *last;
  } catch (const std::exception&) {
  }
  return "Default";
}

std::shared_ptr<const platform::StartWatch> open_in_profile(const std::string& browser, const std::string& profile,
                                                            const std::string& url) {
  const std::optional<std::string> exe = exe_path(browser);
  if (!exe) throw BrowserNotFound(browser);
  // The address is handed over as one argument; one that starts like a switch would be taken
  // by the browser as a switch (and could change what it runs), so it is refused.
  if (platform::looks_like_switch(url)) throw std::invalid_argument("not an address: " + url);
  return platform::spawn_detached({*exe, "--profile-directory=" + profile, url});
}

std::optional<std::string> start_failure(const platform::StartWatch& watch) {
  const std::optional<platform::StartFailure> f = watch.failure();
  if (!f) return std::nullopt;
  return start_reason(f->output, f->end);
}

namespace {

// The line as one short run of plain text: no control or direction characters (which could
// turn the text around it), white space runs made one blank, trimmed.
QString plain_line(const QString& line) {
  QString out;
  for (const QChar c : line) {
    const QChar::Category cat = c.category();
    if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line ||
        cat == QChar::Separator_Paragraph)
      out += QLatin1Char(' ');
    else
      out += c;
  }
  return out.simplified();
}

}  // namespace

std::string start_reason(std::string_view output, std::string_view end) {
  // Chrome's own log lines: "[pid:tid:date:LEVEL:file(line)] text".
  static const QRegularExpression logged(QStringLiteral(R"(^\[[^\]]*:(?:ERROR|FATAL)[:\]][^\]]*\]\s*(.*)$)"));
  const QStringList lines = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size()))
                                .split(QRegularExpression(QStringLiteral("[\r\n]")));
  QString first, error;
  for (const QString& raw : lines) {
    const QString line = plain_line(raw);
    if (line.isEmpty()) continue;
    if (first.isEmpty()) first = line;
    const QRegularExpressionMatch m = logged.match(line);
    if (m.hasMatch() && !m.captured(1).trimmed().isEmpty()) {
      error = m.captured(1).trimmed();
      break;
    }
  }
  QString reason = !error.isEmpty() ? error : !first.isEmpty() ? first : plain_line(QString::fromUtf8(end.data(), static_cast<qsizetype>(end.size())));
  if (reason.isEmpty()) reason = QStringLiteral("?");
  if (reason.size() > kReasonChars) {
    qsizetype cut = kReasonChars - 1;
    if (reason.at(cut - 1).isHighSurrogate()) --cut;  // never half a character
    reason = reason.left(cut).trimmed() + QChar(0x2026);
  }
  return reason.toStdString();
}

namespace {

// White space as users paste it around a link (Unicode white space), in UTF-8.
const std::vector<std::string>& blanks() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    const char32_t ranges[][2] = {{0x09, 0x0d}, {0x1c, 0x20}, {0x85, 0x85}, {0xa0, 0xa0}, {0x1680, 0x1680},
                                  {0x2000, 0x200a}, {0x2028, 0x2029}, {0x202f, 0x202f}, {0x205f, 0x205f},
                                  {0x3000, 0x3000}};
    for (const auto& r : ranges)
      for (char32_t c = r[0]; c <= r[1]; ++c) out.push_back(QString::fromUcs4(&c, 1).toStdString());
    return out;
  }();
  return list;
}

// Trims white space at both ends; the bytes in between stay exactly as they were.
std::string trim(const std::string& s) {
  std::string_view v(s);
  for (bool again = true; again;) {
    again = false;
    for (const std::string& b : blanks()) {
      if (v.starts_with(b)) {
        v.remove_prefix(b.size());
        again = true;
      }
      if (v.ends_with(b)) {
        v.remove_suffix(b.size());
        again = true;
      }
    }
  }
  return std::string(v);
}

bool ends_with(const std::string& s, const char* suffix) { return std::string_view(s).ends_with(suffix); }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

std::string to_www(const std::string& url) {
  const std::string trimmed = trim(url);
  std::string rest;
  for (char c : trimmed)
    if (c != '\t' && c != '\r' && c != '\n') rest += c;

  // scheme: letters first, then letters, digits, "+", "-", "." up to the first ":"
  std::string scheme;
  // (ASCII only, whatever the C locale: the program's locale follows the user's)
  if (std::size_t colon = rest.find(':'); colon != std::string::npos && colon > 0 && is_ascii_letter(rest[0])) {
    if (std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
      scheme = rest.substr(0, colon);
      std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
      rest.erase(0, colon + 1);
    }
  }
  std::string netloc;
  if (rest.starts_with("//")) {
    std::size_t end = rest.find_first_of("/?#", 2);
    if (end == std::string::npos) end = rest.size();
    netloc = rest.substr(2, end - 2);
    rest.erase(0, end);
    const bool open = netloc.find('[') != std::string::npos, close = netloc.find(']') != std::string::npos;
    if (open != close) throw std::invalid_argument("Invalid IPv6 URL");
  }
  std::string path = rest.substr(0, rest.find('#'));
  path = path.substr(0, path.find('?'));
  if (scheme.empty() || scheme == "http" || scheme == "https") {
    // the parameters of the last path segment
    const std::size_t slash = path.rfind('/');
    const std::size_t semi = path.find(';', slash == std::string::npos ? 0 : slash);
    if (semi != std::string::npos) path.erase(semi);
  }

  const std::string host = QString::fromStdString(netloc).toLower().toStdString();
  const bool ours = ends_with(host, kComDomain) || ends_with(host, kFrDomain) ||
                    host.find(kDottedName) != std::string::npos;
  if (!ours) return trimmed;
  return (scheme.empty() ? std::string("https") : scheme) + "://" + kMainHost + path;
}

}  // namespace browsers
