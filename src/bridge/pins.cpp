/*
 * Checks and converts what is posted to the bridge, without any job state. read_pin turns one JSON
 * element into a PinRecord: the id goes through id_text and is_pin_id, the URLs through truthy and
 * media_urls, which keeps what is_media_url accepts. For pictures, image_candidates rewrites the
 * size segments of an address and varies its extension, while file_extension decides what may end
 * up in a file name. The remaining functions create and compare secrets and shorten text for log
 * lines.
 */
#include "bridge/pins.h"

#include "bridge/constants.h"

#include <QChar>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace bridge {

using json = nlohmann::ordered_json;

namespace {

// The pointer leads into obj and is valid only while obj lives unchanged; null stands for an
// absent key.
const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::optional<PinRecord> read_pin(const json& p) {
  if (!p.is_object()) throw std::runtime_error("a pin is not a JSON object");
  PinRecord pin;
  pin.id = id_text(member(p, "id"));
  // Tested before "urls" is looked at, so a pin with an unusable id is dropped even when its
  // "urls" would throw.
  if (!is_pin_id(pin.id)) return std::nullopt;
  const json* u = member(p, "urls");
  // null, false and 0 count as no URLs here; without this test media_urls would throw on them.
  if (truthy(u)) pin.urls = media_urls(*u);
  pin.video = truthy(member(p, "video"));
  const json* s = member(p, "src");
  if (s && s->is_string()) pin.src = s->get<std::string>();
  return pin;
}

json JobParams::to_json() const {
  json j = json::object();
  j["content"] = content;
  j["limit"] = limit;
  // 2.0 is stored as the integer 2 and 0.5 stays a double. The bound keeps the cast within long
  // long, and isfinite keeps out infinities, which equal their own floor.
  if (std::isfinite(delay) && std::floor(delay) == delay && std::fabs(delay) < 1e15)
    j["delay"] = static_cast<long long>(delay);
  else
    j["delay"] = delay;
  j["mode"] = mode;
  return j;
}

std::string id_text(const json* v) {
  if (!v) return "";
  if (v->is_string()) return v->get<std::string>();
  // Asked first because is_number_integer is also true for unsigned values, and
  // 18446744073709551615 read as int64 would become -1.
  if (v->is_number_unsigned()) return std::to_string(v->get<std::uint64_t>());
  if (v->is_number_integer()) return std::to_string(v->get<std::int64_t>());
  return "-";  // floats, booleans, null, lists and objects name no pin
}

bool is_pin_id(const std::string& pid) {
  if (pid.empty()) return false;
  const QString s = QString::fromStdString(pid);
  // Walks whole code points, so a digit beyond 16 bits is not judged as two surrogates. Malformed
  // UTF-8 turns into U+FFFD, which is no digit, and fails.
  for (char32_t cp : s.toUcs4())
    if (QChar::digitValue(cp) < 0) return false;
  return true;
}

bool truthy(const json* v) {
  if (!v) return false;
  switch (v->type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return v->get<bool>();
    case json::value_t::number_integer: return v->get<std::int64_t>() != 0;
    case json::value_t::number_unsigned: return v->get<std::uint64_t>() != 0;
    case json::value_t::number_float: return v->get<double>() != 0.0;
    case json::value_t::string:
    case json::value_t::array:
    // A JSON string counts as one element, so v->empty() is false even for "", and the text itself
    // has to be asked.
    case json::value_t::object: return !v->empty() && !(v->is_string() && v->get_ref<const std::string&>().empty());
    default: return true;
  }
}

bool is_media_url(const std::string& url) {
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  if (!u.isValid()) return false;
  const QString scheme = u.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;
  const QString host = u.host().toLower();
  const QString domain = QString::fromLatin1(MEDIA_DOMAIN.data(), MEDIA_DOMAIN.size());
  // The dot before the domain matters: without it "xpinimg.com" would pass as a subdomain.
  return host == domain || host.endsWith("." + domain);
}

// Entries that are not text or not media URLs are passed over silently; only the type of the outer
// value can throw.
std::vector<std::string> media_urls(const json& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const auto& e : v)
      if (e.is_string() && is_media_url(e.get<std::string>())) out.push_back(e.get<std::string>());
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (is_media_url(it.key())) out.push_back(it.key());
  } else if (v.is_string()) {
    // a text walks as its single characters, none of which is a URL
  } else {
    throw std::runtime_error("urls is not a list");
  }
  return out;
}

std::string url_extension(std::string_view url) {
  auto slash = url.find_last_of("/\\");
  std::string_view seg = slash == std::string_view::npos ? url : url.substr(slash + 1);
  auto dot = seg.rfind('.');
  if (dot == std::string_view::npos) return "";
  // Only dots, or nothing, before the last dot means a name without extension: ".jpg" and "..jpg"
  // give "", "a.tar.gz" gives ".gz".
  if (seg.substr(0, dot).find_first_not_of('.') == std::string_view::npos) return "";
  return std::string(seg.substr(dot));
}

// The result is appended to the pin id as a file name, hence letters and digits only: ".jpeg"
// passes with its case kept, ".jpg:large" becomes ".jpg".
std::string file_extension(std::string_view ext) {
  if (ext.size() < 2 || ext.size() > 6 || ext[0] != '.') return ".jpg";
  for (char c : ext.substr(1)) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return ".jpg";
  }
  return std::string(ext);
}

static std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// SIZE_RE's replacement by "/originals/" for ASCII text, where its digits are 0 to 9: the same
// left-to-right scan without overlaps, without the detour through UTF-16 that every pin paid.
std::string originals_ascii(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '/') {
      std::size_t j = i + 1;
      while (j < s.size() && is_ascii_digit(s[j])) ++j;
      // Digits are required before the "x" but not after it: "/236x/" and "/60x60/" match, "/x/"
      // does not.
      if (j > i + 1 && j < s.size() && s[j] == 'x') {
        std::size_t k = j + 1;
        while (k < s.size() && is_ascii_digit(s[k])) ++k;
        if (k < s.size() && s[k] == '/') {
          out += "/originals/";
          // The closing slash is used up and cannot open another match: "/236x/474x/a.jpg" becomes
          // "/originals/474x/a.jpg".
          i = k + 1;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

// The address with its size segments made "/originals/".
std::string with_originals(std::string_view s) {
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return originals_ascii(s);
  // other digits count too, and text that is not UTF-8 reads as Qt reads it
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(SIZE_RE, QStringLiteral("/originals/"));
  return q.toStdString();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> image_candidates(const std::string& src) {
  // With no "?" find gives npos and the whole src is taken. "/236x/c.png?v=1" gives the base
  // "/originals/c.png", the ext ".png" and the stem "/originals/c".
  const std::string base = with_originals(std::string_view(src).substr(0, src.find('?')));
  const std::string ext = url_extension(base);
  const std::string stem = base.substr(0, base.size() - ext.size());
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back(base, file_extension(ext));
  // Compared in lower case, so a base ending in ".PNG" is not tried again with ".png".
  const std::string low = lower_ascii(ext);
  for (const auto& e : IMG_EXTS)
    if (e != low) out.emplace_back(stem + e, e);
  return out;
}

std::string last_resort_extension(const std::string& src) {
  return file_extension(url_extension(std::string_view(src).substr(0, src.find('?'))));
}

bool same_secret(std::string_view given, std::string_view secret) {
  // Bits are only ever added to diff, so a length mismatch noted here cannot be undone. The loop
  // runs over the whole secret without an early exit, and volatile keeps the compiler from adding
  // one.
  volatile unsigned char diff = given.size() == secret.size() ? 0 : 1;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff = diff | (g ^ static_cast<unsigned char>(secret[i]));
  }
  return diff == 0;
}

std::string new_token() {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  auto* rng = QRandomGenerator::system();
  for (int i = 0; i < 4; ++i) {
    std::uint32_t w = rng->generate();
    for (int k = 0; k < 4; ++k) {
      // Takes the low byte first: the word 0x12345678 adds "78563412". Four words of four bytes
      // give the 32 digits.
      unsigned b = (w >> (8 * k)) & 0xFF;
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string cut_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    // Steps by the length the lead byte announces, with min covering a sequence cut off at the
    // end: 61 C3 A9 62 with n = 2 stops at i = 3.
    i = std::min(s.size(), i + len);
    ++count;
  }
  return s.substr(0, i);
}

std::string video_failure_text(const std::string& msg) {
  if (msg.empty()) return "?";
  // Stopping at either "\r" or "\n" leaves no stray carriage return from a "\r\n" ending; a
  // message that begins with a line break gives an empty text.
  return cut_chars(msg.substr(0, msg.find_first_of("\r\n")), 140);
}

}  // namespace bridge
