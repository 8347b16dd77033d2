// The language gettext gives a program's texts in (GTK's, in Chrome's folder dialog), worked out
// from a process's environment: a table of environments on a system that has some locales and
// some catalogues, as glibc's setlocale and gettext take them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/locale_names.h"

namespace {

using Env = std::map<std::string, std::string>;

// The locales the system has (C, C.UTF-8 and POSIX always) and the catalogues GTK has.
const std::set<std::string> kLocales = {"C", "C.UTF-8", "POSIX", "fa_IR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"};
// The table leans on the gaps here: xx and prs have no catalogue, so a list has to move past them,
// and pt_BR stands without a plain pt, so that answer can only come from the name with its region.
const std::set<std::string> kCatalogues = {"fa", "de", "ar", "pt_BR"};

// Runs platform::gettext_language on made-up data: the three callbacks answer from the map and the
// two sets, so neither the tester's own environment nor the machine's locales can change a result.
std::string language(const Env& env, const std::set<std::string>& locales = kLocales) {
  return platform::gettext_language(
      [&](const char* name) -> std::optional<std::string> {
        // A variable set to an empty text is handed on as such, while an absent one gives nullopt
        // below. Passing over the empty ones is thus left to the function under test, and two rows
        // check it.
        if (auto it = env.find(name); it != env.end()) return it->second;
        return std::nullopt;
      },
      [&](const std::string& l) { return locales.count(l) > 0; },
      [](const std::string& c) { return kCatalogues.count(c) > 0; });
}

// A row passes two gates. With LANGUAGE=xx:fa:de and LANG=C.UTF-8 the locale exists and is not
// plain C, so the list counts; xx has no catalogue and fa has, giving fa. With LANG=fa_AF.UTF-8
// the locale is not in kLocales, so the list is not used, though fa has a catalogue.
TEST(GettextLanguage, Table) {
  struct Case {
    const char* what;
    Env env;
    // The catalogue's name, not the locale's: fa_IR.UTF-8 gives fa.
    std::string language;
  } cases[] = {
      {"nothing set: the C locale, English", {}, ""},
      {"LANGUAGE without a locale: C, so LANGUAGE does not count", {{"LANGUAGE", "fa"}}, ""},
      {"LANGUAGE over LANG=C", {{"LANGUAGE", "fa"}, {"LANG", "C"}}, ""},
      {"LANGUAGE over LANG=POSIX", {{"LANGUAGE", "fa"}, {"LANG", "POSIX"}}, ""},
      {"LANGUAGE over LC_MESSAGES=C", {{"LANGUAGE", "fa"}, {"LC_MESSAGES", "C"}, {"LANG", "C.UTF-8"}}, ""},
      {"LANGUAGE over LC_ALL=C", {{"LANGUAGE", "fa"}, {"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, ""},
      {"C.UTF-8 is a locale of its own: LANGUAGE counts", {{"LANGUAGE", "fa"}, {"LANG", "C.UTF-8"}}, "fa"},
      {"LANGUAGE over a German locale", {{"LANGUAGE", "fa"}, {"LANG", "de_DE.UTF-8"}}, "fa"},
      {"the locale alone", {{"LANG", "fa_IR.UTF-8"}}, "fa"},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fa_IR.UTF-8"}}, "de"},
      {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "fa_IR.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "fa"},
      {"an empty LC_ALL does not count", {{"LC_ALL", ""}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {"a locale the system lacks: C", {{"LANGUAGE", "fa"}, {"LANG", "fa_AF.UTF-8"}}, ""},
      {"one category the system lacks: C for all",
       {{"LANGUAGE", "fa"}, {"LANG", "C.UTF-8"}, {"LC_TIME", "fa_AF.UTF-8"}}, ""},
      {"LC_ALL covers a category the system lacks",
       {{"LANGUAGE", "fa"}, {"LC_ALL", "C.UTF-8"}, {"LC_TIME", "fa_AF.UTF-8"}}, "fa"},
      {"the first of LANGUAGE's list with a catalogue", {{"LANGUAGE", "xx:fa:de"}, {"LANG", "C.UTF-8"}}, "fa"},
      {"C in LANGUAGE's list ends it", {{"LANGUAGE", "C:fa"}, {"LANG", "C.UTF-8"}}, ""},
      {"an empty entry is passed over", {{"LANGUAGE", ":de"}, {"LANG", "C.UTF-8"}}, "de"},
      {"an empty LANGUAGE does not count", {{"LANGUAGE", ""}, {"LANG", "fa_IR.UTF-8"}}, "fa"},
      {"no catalogue anywhere", {{"LANGUAGE", "prs:xx"}, {"LANG", "C.UTF-8"}}, ""},
      {"the region's catalogue first", {{"LANGUAGE", "pt_BR.UTF-8"}, {"LANG", "C.UTF-8"}}, "pt_BR"},
      {"else the language's", {{"LANGUAGE", "fa_IR.UTF-8@calendar"}, {"LANG", "C.UTF-8"}}, "fa"},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(language(c.env), c.language) << c.what;
}

}  // namespace
