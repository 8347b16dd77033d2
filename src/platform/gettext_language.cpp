/*
 * Finds the catalogue in two steps: the messages locale in force is worked out first, then a
 * colon-separated list of languages is walked until a name has a catalogue. The environment, the
 * locales and the catalogues are reached through the three callbacks alone.
 */
#include <algorithm>
#include <array>

#include "platform/locale_names.h"

namespace platform {

namespace {

// The variable of every locale category, LC_MESSAGES among them.
constexpr std::array<const char*, 12> kCategories = {
    "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
    "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

bool is_c(const std::string& name) { return name == "C" || name == "POSIX"; }

}  // namespace

std::string gettext_language(const std::function<std::optional<std::string>(const char*)>& env,
                             const std::function<bool(const std::string&)>& locale_exists,
                             const std::function<bool(const std::string&)>& has_catalogue) {
  // An unset variable and an empty one both come back empty, so either falls through to the next
  // choice.
  const auto set = [&](const char* name) -> std::string {
    const std::optional<std::string> v = env(name);
    return v ? *v : std::string();
  };
  const std::string all = set("LC_ALL"), lang = set("LANG");
  // The messages locale setlocale(LC_ALL, "") puts in force; it puts none when one category fails.
  std::string messages = "C";
  bool failed = false;
  for (const char* category : kCategories) {
    std::string name = all;
    if (name.empty()) name = set(category);
    if (name.empty()) name = lang;
    if (name.empty()) name = "C";
    // The loop does not stop here, but one missing locale in any category is enough to turn
    // messages back to C below.
    if (!locale_exists(name)) failed = true;
    if (std::string(category) == "LC_MESSAGES") messages = name;
  }
  if (failed) messages = "C";
  std::string list = messages;
  if (!is_c(messages))
    if (const std::string language = set("LANGUAGE"); !language.empty()) list = language;
  // For "fa:en" the entries start at 0 and 3; the last one ends at the size, 5, which puts start
  // at 6 and ends the loop.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string entry = list.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (is_c(entry)) break;
    // "fa_IR.UTF-8@x", then "fa_IR@x", "fa_IR" and "fa".
    const std::size_t dot = entry.find('.'), at = entry.find('@');
    const std::string modifier = at == std::string::npos ? "" : entry.substr(at);
    const std::string base = entry.substr(0, std::min(dot, at));
    // For a plain "fa" all four names are the same and are merely asked again; an entry such as
    // "@x" has an empty base, which is skipped.
    for (const std::string& name : {entry, base + modifier, base, base.substr(0, base.find('_'))})
      if (!name.empty() && has_catalogue(name)) return name;
  }
  return {};
}

}  // namespace platform
