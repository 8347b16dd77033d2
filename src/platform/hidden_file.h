// Temporary files of a download are named with a leading dot, which hides them from file
// managers here; on Windows only the file's hidden attribute does that.
#pragma once

#include <filesystem>

namespace platform {

// Gives the file the hidden attribute, or takes it away, where the system has one; nothing
// happens elsewhere or when the file is not there. A renamed file keeps the attribute, so a
// temporary file is made visible before it takes its final name.
void set_hidden(const std::filesystem::path& p, bool hidden) noexcept;

// Whether the file carries the hidden attribute (false where the system has none).
bool is_hidden(const std::filesystem::path& p) noexcept;

// A file whose name begins with a dot gets the hidden attribute, so that it is hidden on
// every system alike.
inline void hide_if_dotted(const std::filesystem::path& p) noexcept {
  const auto name = p.filename().native();
  if (!name.empty() && name.front() == '.') set_hidden(p, true);
}

}  // namespace platform
