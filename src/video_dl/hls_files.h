// Small file helpers shared by the video download: paths are UTF-8 text throughout.
#pragma once

#include <filesystem>
#include <string>

namespace video_dl {

// A filesystem path from UTF-8 text (on Windows a plain std::string would be read in the
// ANSI code page).
inline std::filesystem::path _u8path(const std::string& s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

// UTF-8 text of a filesystem path.
inline std::string _u8string(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace video_dl
