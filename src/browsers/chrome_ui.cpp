// What Chrome's window looks like from outside: the language of its interface (a right-to-left
// one mirrors its pages) and whether it shows its bookmarks bar on every page (which moves the
// page down). Both are worked out the way Chrome itself does, from its files, the system's
// display languages and the environment.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "browsers/browsers.h"
#include "browsers/chrome_files.h"
#include "platform/locale_names.h"

namespace browsers {

using detail::member;
using detail::read_json;
using detail::u8path;

namespace {

namespace fs = std::filesystem;

// "fa_ir.UTF-8@euro" as Chrome names it: "fa-IR" (the code set and the modifier dropped), a
// language under an old or other code under the one Chrome ships it as ("prs_AF" gives "fa-AF").
std::string canonical(std::string name) {
  name = name.substr(0, name.find_first_of(".@"));
  std::replace(name.begin(), name.end(), '_', '-');
  const std::size_t dash = name.find('-');
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    name[i] = static_cast<char>(i < dash ? std::tolower(c) : std::toupper(c));
  }
  static const std::pair<const char*, const char*> aliases[] = {
      {"iw", "he"}, {"no", "nb"}, {"tl", "fil"}, {"in", "id"}, {"mo", "ro"}, {"prs", "fa"}, {"pes", "fa"}};
  const std::string lang = name.substr(0, dash);
  for (const auto& [old_code, code] : aliases)
    if (lang == old_code) return code + name.substr(lang.size());
  return name;
}

// Whether a locale name is the C locale, which names no language: "C", "C.UTF-8", "POSIX".
bool is_c_locale(const std::string& name) {
  const std::string base = name.substr(0, name.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

// Chrome's choice for one candidate: the locale itself when it ships, else its language's
// variant that Chrome ships; none when neither ships.
std::optional<std::string> resolve(const std::string& cand, const std::function<bool(const std::string&)>& ships) {
  if (cand.empty()) return std::nullopt;
  if (ships(cand)) return cand;
  const std::size_t dash = cand.find('-');
  std::string lang = cand.substr(0, dash);
  const std::string region = dash == std::string::npos ? "" : cand.substr(dash + 1);
  std::string variant;
  if (lang == "en") {
    static const char* gb[] = {"AU", "CA", "GB", "IE", "IN", "NZ", "ZA"};
    variant = std::find(std::begin(gb), std::end(gb), region) != std::end(gb) ? "en-GB" : "en-US";
  } else if (lang == "es") {
    variant = region.empty() || region == "ES" ? "es" : "es-419";
  } else if (lang == "pt") {
    variant = region == "PT" ? "pt-PT" : "pt-BR";
  } else if (lang == "zh") {
    variant = region == "TW" || region == "HK" || region == "MO" || region == "HANT" ? "zh-TW" : "zh-CN";
  } else {
    variant = lang;
  }
  if (ships(variant)) return variant;
  return std::nullopt;
}

#ifndef _WIN32
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}
#endif

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The folders Chrome's own files lie in: beside its executable (the link followed) and, for a
// launcher script on PATH (Debian's /usr/bin/chromium), the program's folder under /usr/lib.
std::vector<fs::path> install_dirs(const std::string& browser) {
  std::vector<fs::path> out;
  const std::optional<std::string> exe = exe_path(browser);
  if (!exe) return out;
  std::error_code ec;
  const fs::path real = fs::canonical(u8path(*exe), ec);
  const fs::path file = ec ? u8path(*exe) : real;
  out.push_back(file.parent_path());
#ifndef _WIN32
  out.push_back(fs::path("/usr/lib") / file.filename());
  out.push_back(fs::path("/usr/lib64") / file.filename());
#endif
  return out;
}

// The folder of Chrome's interface languages (one .pak file each); none when none is found.
std::optional<fs::path> locales_dir(const std::string& browser) {
  for (const fs::path& dir : install_dirs(browser)) {
    for (const char* name : {"locales", "Locales"})
      if (present(dir / name)) return dir / name;
    // Windows: Application\<version>\Locales.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (present(it->path() / "Locales")) return it->path() / "Locales";
  }
  return std::nullopt;
}

}  // namespace

std::string ui_locale(const UiLocaleSources& src, const std::function<bool(const std::string&)>& ships) {
  std::vector<std::string> cands;
  if (src.windows) {
    // Chrome's own language setting, then the languages Windows itself is shown in.
    if (!src.app_locale.empty()) cands.push_back(canonical(src.app_locale));
    for (const std::string& l : src.display_languages) cands.push_back(canonical(l));
  } else {
    // Every one of these that is set and not empty, in this order (LANGUAGE holds a list); a C
    // or POSIX value names no language, and Chrome reads on past it.
    for (const std::optional<std::string>* v : {&src.language, &src.lc_all, &src.lc_messages, &src.lang}) {
      if (!*v) continue;
      const std::string& value = **v;
      for (std::size_t start = 0; start < value.size();) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        const std::string item = value.substr(start, end - start);
        if (!item.empty() && !is_c_locale(item)) cands.push_back(canonical(item));
        start = end + 1;
      }
    }
  }
  for (const std::string& c : cands)
    if (std::optional<std::string> r = resolve(c, ships)) return *r;
  return "en-US";
}

bool is_rtl_locale(const std::string& locale) {
  const std::string name = canonical(locale);
  return platform::is_rtl_language(name.substr(0, name.find('-')));
}

std::string chrome_ui_locale(const std::string& browser) {
  UiLocaleSources src;
#ifdef _WIN32
  src.windows = true;
  if (const std::optional<json> state = read_json(u8path(browser_entry(browser).root) / "Local State");
      state && state->is_object())
    if (const json* intl = member(*state, "intl"); intl && intl->is_object())
      if (const json* l = member(*intl, "app_locale"); l && l->is_string()) src.app_locale = l->get<std::string>();
  src.display_languages = platform::display_languages();
#else
  src.language = env("LANGUAGE");
  src.lc_all = env("LC_ALL");
  src.lc_messages = env("LC_MESSAGES");
  src.lang = env("LANG");
#endif
  const std::optional<fs::path> dir = locales_dir(browser);
  // Without its folder of languages nothing tells which Chrome lacks: every one counts.
  return ui_locale(src, [&](const std::string& l) { return !dir || present(*dir / u8path(l + ".pak")); });
}

bool chrome_ui_rtl(const std::string& browser) { return is_rtl_locale(chrome_ui_locale(browser)); }

bool bookmark_bar_shown(const std::string& browser, const std::string& profile, const std::string& root) {
  const fs::path base = u8path(root.empty() ? browser_entry(browser).root : root);
  const auto show_on_all_tabs = [](const json& doc) -> std::optional<bool> {
    if (!doc.is_object()) return std::nullopt;
    const json* bar = member(doc, "bookmark_bar");
    if (!bar || !bar->is_object()) return std::nullopt;
    const json* all = member(*bar, "show_on_all_tabs");
    if (!all || !all->is_boolean()) return std::nullopt;
    return all->get<bool>();
  };
  const fs::path prefs = base / u8path(profile) / "Preferences";
  if (present(prefs)) {
    // Once the profile has its file, the file says (absent: the bar only on the New Tab page).
    const std::optional<json> doc = read_json(prefs);
    return doc && show_on_all_tabs(*doc).value_or(false);
  }
  // A profile Chrome has not written yet starts from the browser's initial preferences, when
  // Chrome makes it on its first run in this folder (it leaves its "First Run" mark then; a
  // browser told to skip its first run does not, and reads no initial preferences either).
  if (!present(base / "First Run")) return false;
  std::vector<fs::path> files;
  for (const fs::path& dir : install_dirs(browser))
    for (const char* name : {"initial_preferences", "master_preferences"}) files.push_back(dir / name);
#ifndef _WIN32
  if (const std::optional<std::string> exe = exe_path(browser))
    for (const char* name : {"initial_preferences", "master_preferences"})
      files.push_back(fs::path("/etc") / u8path(*exe).filename() / name);
#endif
  for (const fs::path& f : files)
    if (const std::optional<json> doc = read_json(f))
      if (std::optional<bool> v = show_on_all_tabs(*doc)) return *v;
  return false;
}

}  // namespace browsers
