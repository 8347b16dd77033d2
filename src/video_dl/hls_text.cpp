/*
 * Cuts text into lines and reads whole numbers, keeping no state between calls. Both splitters
 * scan once and copy the bytes from start up to each break, so blank lines in the middle stay as
 * empty strings. The number reader trims with _trim before parsing.
 */
#include "video_dl/hls_text.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace video_dl {

std::vector<std::string> _split_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    out.emplace_back(text.substr(start, i - start));
    // In "a\r\nb" the CR at 1 ends "a", i moves to 2 and start to 3, so the LF adds no empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

std::vector<std::string> _split_any_lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t len = 0;  // bytes of the line break at i
    // Where char is signed, bytes from 0x80 up are negative and would miss the 0xc2 and 0xe2 cases
    // without the cast.
    switch (static_cast<unsigned char>(text[i])) {
      case '\n': case '\v': case '\f': case 0x1c: case 0x1d: case 0x1e:
        len = 1;
        break;
      case '\r':
        len = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        break;
      case 0xc2:  // U+0085
        // substr stops at the end of text, so a cut-off sequence just compares unequal.
        if (text.substr(i, 2) == "\xc2\x85") len = 2;
        break;
      case 0xe2:  // U+2028, U+2029
        if (text.substr(i, 3) == "\xe2\x80\xa8" || text.substr(i, 3) == "\xe2\x80\xa9") len = 3;
        break;
      default:
        break;
    }
    if (len == 0) continue;
    out.emplace_back(text.substr(start, i - start));
    i += len - 1;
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
  // from_chars accepts a minus sign but no plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long v = 0;
  const auto* end = digits.data() + digits.size();
  auto [p, ec] = std::from_chars(digits.data(), end, v);
  // On overflow p still lands past the last digit, so trailing junk is refused there too.
  if (digits.empty() || p != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
    throw std::runtime_error("not a whole number: '" + std::string(s.substr(0, 40)) + "'");
  // A number too long for 64 bits is still a number: it counts as the greatest (or least) one.
  if (ec == std::errc::result_out_of_range)
    return digits.front() == '-' ? std::numeric_limits<long long>::min()
                                 : std::numeric_limits<long long>::max();
  return v;
}

}  // namespace video_dl
