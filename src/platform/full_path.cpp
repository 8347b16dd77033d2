#include "platform/full_path.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "\\server\share" with anything after it: two separators, then a server and a share that are
// not empty (the "?" and "." of "\\?\C:\x" and "\\.\pipe" count as servers).
bool is_unc(std::string_view p) {
  if (p.size() < 2 || !is_separator(p[0]) || !is_separator(p[1])) return false;
  std::size_t i = 2;
  const std::size_t server = i;
  while (i < p.size() && !is_separator(p[i])) ++i;
  if (i == server || i == p.size()) return false;
  const std::size_t share = ++i;
  while (i < p.size() && !is_separator(p[i])) ++i;
  return i > share;
}

}  // namespace

bool is_full_path(std::string_view path, PathRule rule) {
  if (rule == PathRule::posix) return !path.empty() && path.front() == '/';
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  return is_unc(path);
}

}  // namespace platform
