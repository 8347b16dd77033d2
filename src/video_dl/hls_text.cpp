#include "video_dl/hls_text.h"

#include <charconv>
#include <stdexcept>

namespace video_dl {

std::vector<std::string> _split_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    out.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

std::string _trim(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  const auto from = s.find_first_not_of(ws);
  if (from == std::string_view::npos) return {};
  const auto to = s.find_last_not_of(ws);
  return std::string(s.substr(from, to - from + 1));
}

long long _parse_whole(std::string_view s) {
  const std::string t = _trim(s);
  std::string_view digits = t;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long v = 0;
  const auto* end = digits.data() + digits.size();
  auto [p, ec] = std::from_chars(digits.data(), end, v);
  if (digits.empty() || ec != std::errc() || p != end ||
      (digits.front() == '-' && digits.size() == 1))
    throw std::runtime_error("not a whole number: '" + std::string(s.substr(0, 40)) + "'");
  return v;
}

}  // namespace video_dl
