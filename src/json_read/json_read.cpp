#include "json_read/json_read.h"

namespace json_read {

bool nested_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character never ends the string
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::optional<nlohmann::ordered_json> parse(std::string_view text, int max_depth) {
  // The parser takes a NUL byte for the end of the text and would read what precedes it alone;
  // JSON holds none (not even inside a string), so text with one is not JSON.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (nested_deeper_than(text, max_depth)) return std::nullopt;
  nlohmann::ordered_json v = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace json_read
