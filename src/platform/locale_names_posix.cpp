/*
 * Reads the locale name from the environment and reports no zone or display languages.
 */
#include "platform/locale_names.h"

#include <cstdlib>
#include <string_view>

namespace platform {

std::string c_locale_name() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view name(v);
    // Cuts at whichever mark comes first; with neither, the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    return std::string(name);
  }
  return {};
}

std::optional<std::string> time_zone_names() { return std::nullopt; }

std::vector<std::string> display_languages() { return {}; }

}  // namespace platform
