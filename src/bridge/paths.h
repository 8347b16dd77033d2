// UTF-8 text to and from path objects, the same on every system.
#pragma once

#include <filesystem>
#include <string>

namespace bridge {

inline std::filesystem::path path_from_utf8(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string utf8_of(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace bridge
