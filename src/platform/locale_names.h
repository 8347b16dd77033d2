// The user's locale and time-zone names as the C runtime and the system give them, for the first
// guess of the user's language. Qt-free; what Qt already reports (its system locale, and on POSIX
// the time zone) is read by the caller.
#pragma once

#include <functional>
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

// The catalogue GNU gettext takes a program's texts from, for a process with this environment
// (env gives a variable's value, none when unset): the name of its language folder ("fa",
// "fa_IR"), or empty for the program's own, English, texts. LANGUAGE's list counts only while the
// messages locale in force is not C (POSIX is C); otherwise that locale alone is the list. Of the
// list, the first entry with a catalogue (has_catalogue, tried as written, then without its code
// set and modifier, then as its language alone) is taken; a C or POSIX entry ends the search. The
// locale in force is what setlocale(LC_ALL, "") gives: for each category LC_ALL, else the
// category's own variable, else LANG; C for all when one of these names a locale the system
// lacks (locale_exists), or when none is set.
std::string gettext_language(const std::function<std::optional<std::string>(const char*)>& env,
                             const std::function<bool(const std::string&)>& locale_exists,
                             const std::function<bool(const std::string&)>& has_catalogue);

// Whether a language (its subtag alone: "fa", "en") is written right to left, so that Chrome
// and GTK mirror their windows in it.
inline bool is_rtl_language(std::string_view lang) {
  for (std::string_view rtl : {"ar", "fa", "he", "iw", "ur", "ps", "sd", "ug", "yi", "ckb", "dv"})
    if (lang == rtl) return true;
  return false;
}

}  // namespace platform
