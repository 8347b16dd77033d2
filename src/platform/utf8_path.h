// Paths are UTF-8 text throughout the program; these turn them into filesystem paths and back
// the same way on every system (on Windows a plain std::string would be read in the ANSI code
// page, and folders with Persian names would break).
#pragma once

#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path u8path(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string u8string(const std::filesystem::path& p) {
  const auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace platform
