/*
 * Turns a parsed JSON value into ASCII text by a recursive walk: put picks the form for the
 * value's type and calls itself for members and elements. The put functions append to the one
 * string that to_json_text creates, so no partial texts are joined. Strings are decoded from UTF-8
 * one code point at a time and written back as plain characters or escapes, so malformed bytes
 * cost a replacement character rather than an exception.
 */
#include "bridge/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bridge {
namespace {

void put_u16(std::string& out, unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", v & 0xFFFFu);
  out += buf;
}

// Next code point of UTF-8 text s at i (i advances); a byte that starts no valid sequence gives
// U+FFFD and advances by one.
char32_t next_code_point(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) {
      // Only the lead byte is given up, so the byte that broke the sequence is read again as a
      // start: E2 41 42 gives U+FFFD, then "A" and "B".
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Smallest value for each length, indexed by len; anything below it is an overlong form. C0 80
  // decodes to 0, below 0x80, and is refused.
  static constexpr char32_t min_of[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_of[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void put_string(std::string& out, const std::string& s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp >= 0x20 && cp < 0x7F) {
          out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
          put_u16(out, static_cast<unsigned>(cp));
        } else {
          char32_t v = cp - 0x10000;
          put_u16(out, 0xD800 + static_cast<unsigned>(v >> 10));
          put_u16(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        }
    }
  }
  out += '"';
}

void put_number(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  char buf[64];
  // Gives the shortest text that reads back as the same double: 3.0 becomes "3" and needs the
  // ending added below, 1e30 becomes "1e+30" and does not.
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // a float stays a float
  out += text;
}

void put(std::string& out, const nlohmann::ordered_json& v) {
  using T = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        put_string(out, it.key());
        out += ": ";
        put(out, it.value());
      }
      out += '}';
      break;
    }
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        put(out, e);
      }
      out += ']';
      break;
    }
    case T::string: put_string(out, v.get_ref<const std::string&>()); break;
    case T::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case T::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    // Kept apart from the signed case, since values above the int64 maximum would turn negative
    // there.
    case T::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case T::number_float: put_number(out, v.get<double>()); break;
    case T::null:
    case T::discarded:
    case T::binary: out += "null"; break;
  }
}

}  // namespace

std::string to_json_text(const nlohmann::ordered_json& v) {
  std::string out;
  put(out, v);
  return out;
}

}  // namespace bridge
