// The user's locale and time-zone names as the C runtime and the system give them, for the first
// guess of the user's language. Qt-free; what Qt already reports (its system locale, and on POSIX
// the time zone) is read by the caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's default locale for character classification without its code-page part: on POSIX
// the first set one of LC_ALL, LC_CTYPE and LANG ("fa_IR.UTF-8" gives "fa_IR"), on Windows the
// user default locale's English language and country names ("Persian_Iran"). Empty when none is set.
std::string c_locale_name();

// Windows: the local time zone's standard and daylight names joined by a blank, then a blank and
// the name in force now ("Iran Standard Time Iran Daylight Time Iran Standard Time"); none when the
// system does not say. POSIX: none (the caller asks Qt for the zone there).
std::optional<std::string> time_zone_names();

// Windows: the user's display languages, most preferred first, as locale names ("fa-IR",
// "en-US"): the languages Windows shows its own interface in and Chrome follows. Empty when the
// system does not say, and on POSIX (where the environment names the language).
std::vector<std::string> display_languages();

// Whether a language (its subtag alone: "fa", "en") is written right to left, so that Chrome
// and GTK mirror their windows in it.
inline bool is_rtl_language(std::string_view lang) {
  for (std::string_view rtl : {"ar", "fa", "he", "iw", "ur", "ps", "sd", "ug", "yi", "ckb", "dv"})
    if (lang == rtl) return true;
  return false;
}

}  // namespace platform
