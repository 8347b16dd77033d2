// Portable lexical path forms and the Windows command-line quoting (see browser_paths.h).
#include "platform/browser_paths.h"

#include <cctype>

namespace platform {

namespace {

// n separators give n + 1 parts, empty ones included, and an empty text gives one empty part; both
// normalisers skip those. The parts are views into s, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t i = s.find(sep, start);
    if (i == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, i - start));
    start = i + 1;
  }
}

std::string join(const std::vector<std::string_view>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Splits a Windows path (separators already "\") into its drive ("X:", "\\server\share",
// "\\?\UNC\server\share", "\\.\device") and the rest.
std::pair<std::string, std::string> split_drive(const std::string& p) {
  if (p.size() >= 2) {
    if (p[0] == '\\' && p[1] == '\\') {
      std::string head = p.substr(0, 8);
      for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The search starts past the UNC marker or the two leading separators. In "\\srv\share\a" it
      // starts at 2 and finds separators at 5 and 11, so the drive is "\\srv\share" and the rest
      // "\a". With fewer than two separators the whole path is the drive.
      std::size_t start = head == "\\\\?\\UNC\\" ? 8 : 2;
      std::size_t index = p.find('\\', start);
      if (index == std::string::npos) return {p, ""};
      std::size_t index2 = p.find('\\', index + 1);
      if (index2 == std::string::npos) return {p, ""};
      return {p.substr(0, index2), p.substr(index2)};
    }
    if (p[1] == ':') return {p.substr(0, 2), p.substr(2)};
  }
  return {"", p};
}

}  // namespace

std::string_view skip_leading_blanks(std::string_view arg) {
  // U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in UTF-8
  static constexpr std::string_view kWide[] = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
      "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
      "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
      "\xe3\x80\x80"};
  // ASCII and wide blanks may alternate, so each removal starts the tests over. The loop ends when
  // a pass removes nothing, and the empty test keeps arg[0] valid.
  for (bool again = true; again && !arg.empty();) {
    again = false;
    if (arg[0] == ' ' || (arg[0] >= '\t' && arg[0] <= '\r')) {
      arg.remove_prefix(1);
      again = true;
      continue;
    }
    for (std::string_view w : kWide)
      if (arg.starts_with(w)) {
        arg.remove_prefix(w.size());
        again = true;
        break;
      }
  }
  return arg;
}

std::string windows_normpath(std::string_view in) {
  std::string path(in);
  for (char& c : path)
    if (c == '/') c = '\\';
  auto [prefix, rest] = split_drive(path);
  // The root separator moves into the prefix, which is what tells "C:\a" from the drive-relative
  // "C:a" below.
  if (!rest.empty() && rest[0] == '\\') {
    prefix += '\\';
    const std::size_t first = rest.find_first_not_of('\\');
    rest.erase(0, first == std::string::npos ? rest.size() : first);
  }
  std::vector<std::string_view> comps;
  const bool rooted = !prefix.empty() && prefix.back() == '\\';
  for (std::string_view c : split(rest, '\\')) {
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      // "C:\a\..\..\b" becomes "C:\b": the first ".." removes "a", the second has nothing left and
      // is dropped at the root. Without a root it is kept, so "a\..\..\b" becomes "..\b".
      if (!comps.empty() && comps.back() != "..") {
        comps.pop_back();
        continue;
      }
      if (comps.empty() && rooted) continue;  // never above the root
    }
    comps.push_back(c);
  }
  if (prefix.empty() && comps.empty()) return ".";
  return prefix + join(comps, '\\');
}

std::string posix_normpath(std::string_view path) {
  if (path.empty()) return ".";
  int slashes = 0;
  // "//a" keeps two slashes, while "/a" and "///a" get one.
  if (path[0] == '/') slashes = (path.size() >= 2 && path[1] == '/' && (path.size() < 3 || path[2] != '/')) ? 2 : 1;
  std::vector<std::string_view> comps;
  for (std::string_view c : split(path, '/')) {
    if (c.empty() || c == ".") continue;
    // A ".." stays only at the start of a relative path or after another kept "..": "../../a" is
    // unchanged, but "/../a" becomes "/a".
    if (c != ".." || (!slashes && comps.empty()) || (!comps.empty() && comps.back() == ".."))
      comps.push_back(c);
    else if (!comps.empty())
      comps.pop_back();
  }
  std::string out = std::string(static_cast<std::size_t>(slashes), '/') + join(comps, '/');
  return out.empty() ? "." : out;
}

std::string windows_command_line(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& arg : argv) {
    // An empty argument is written as a pair of quotes, so out is empty only before the first
    // argument.
    if (!out.empty()) out += ' ';
    const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) out += '"';
    // Backslashes are special only in front of a quote, so a run is held back until the character
    // after it is known. One backslash before a quote is written as three, then the quote; one
    // before a letter stays single.
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
      } else if (c == '"') {
        out.append(backslashes * 2 + 1, '\\');  // the run doubled, then one for the quote itself
        out += '"';
        backslashes = 0;
      } else {
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
      }
    }
    // a run of backslashes before the closing quote is doubled so the quote stays a quote
    out.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) out += '"';
  }
  return out;
}

StartWatch::StartWatch() : started_(std::chrono::steady_clock::now()) {}

std::optional<StartFailure> StartWatch::failure() const {
  std::lock_guard g(m_);
  // The end time is compared, not the present, so a failure 3 s after the start is still reported
  // an hour later, and one at 16 s never is.
  if (!ended_at_ || !failed_ || *ended_at_ - started_ > kWatch) return std::nullopt;
  // With the output still open, a caller asking too early gets none and has to ask again.
  if (output_open_ && std::chrono::steady_clock::now() - *ended_at_ < kOutputGrace) return std::nullopt;
  return StartFailure{output_, end_};
}

void StartWatch::add_output(std::string_view bytes) {
  std::lock_guard g(m_);
  // With 4090 bytes kept, a block of 10 adds its first 6; everything later is dropped.
  if (output_.size() < kKept) output_.append(bytes.substr(0, kKept - output_.size()));
}

void StartWatch::output_closed() {
  std::lock_guard g(m_);
  output_open_ = false;
}

void StartWatch::ended(bool failed, const std::string& how) {
  std::lock_guard g(m_);
  // The first end recorded stands; a later call changes neither its time nor its text.
  if (ended_at_) return;
  ended_at_ = std::chrono::steady_clock::now();
  failed_ = failed;
  end_ = how;
}

}  // namespace platform
