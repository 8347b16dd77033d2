// Chrome's window as it looks from outside: the language of its interface, worked out as Chrome
// does, and whether it shows its bookmarks bar on every page of a profile.
#include <gtest/gtest.h>

#include <set>

#include "browsers/browsers.h"
#include "test_env.h"

namespace {

using namespace browsers_test;
using browsers::UiLocaleSources;

// The locales a Chrome ships, as its locales folder holds them.
const std::set<std::string> kFull = {"en-US", "en-GB", "fa", "ar", "he", "de", "es", "es-419", "pt-BR", "pt-PT",
                                     "zh-CN", "zh-TW", "fil", "nb"};
// Stands for an installation where the wanted language is missing, so that the fallback to en-US
// shows.
const std::set<std::string> kEnglishOnly = {"en-US"};

// An empty optional means that the variable is not set, which is kept apart from one set to "".
// The table has a row for an empty LANGUAGE.
UiLocaleSources linux_env(std::optional<std::string> language, std::optional<std::string> lc_all,
                          std::optional<std::string> lc_messages, std::optional<std::string> lang) {
  UiLocaleSources s;
  s.language = std::move(language);
  s.lc_all = std::move(lc_all);
  s.lc_messages = std::move(lc_messages);
  s.lang = std::move(lang);
  return s;
}

// The environment fields stay unset. A row that wants to show they are ignored sets one
// afterwards.
UiLocaleSources windows(std::string app_locale, std::vector<std::string> display) {
  UiLocaleSources s;
  s.windows = true;
  s.app_locale = std::move(app_locale);
  s.display_languages = std::move(display);
  return s;
}

// Each row feeds the sources straight into ui_locale, so neither the machine's own environment nor
// an installed Chrome affects the result. The sources are tried in order, and a name that leads to
// no shipped locale passes the turn to the next. For "xx:ckb:fa:en", xx and ckb lead nowhere and
// fa is taken before en is reached.
TEST(ChromeUiLocale, Table) {
  const auto none = std::nullopt;
  struct Case {
    const char* what;
    UiLocaleSources src;
    // The names the availability callback says yes to. With fa_IR, the callback refuses the form
    // with the region, and the plain language fa is then found.
    std::set<std::string> ships;
    // The shipped name that comes out, which can differ from the one asked for: en_AU gives en-GB,
    // es_MX gives es-419 and the old code iw gives he.
    std::string locale;
    bool rtl;
  } cases[] = {
      {"LANGUAGE comes first", linux_env("fa", "en_US.UTF-8", none, "en_US.UTF-8"), kFull, "fa", true},
      {"a region Chrome lacks gives its language", linux_env("fa_IR", none, none, none), kFull, "fa", true},
      {"code set and modifier dropped", linux_env(none, none, none, "fa_IR.UTF-8@calendar"), kFull, "fa", true},
      {"an empty LANGUAGE does not count", linux_env("", none, none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_ALL before LC_MESSAGES and LANG", linux_env(none, "de_DE.UTF-8", "fa_IR", "fa_IR"), kFull, "de", false},
      {"LC_MESSAGES before LANG", linux_env(none, none, "fa_IR.UTF-8", "de_DE.UTF-8"), kFull, "fa", true},
      {"LANGUAGE's list: the first Chrome ships", linux_env("xx:ckb:fa:en", none, none, none), kFull, "fa", true},
      {"Persian not installed: English", linux_env("fa", none, none, "fa_IR.UTF-8"), kEnglishOnly, "en-US", false},
      // A C or POSIX locale names no language: Chrome reads on past it, in every place.
      {"LC_ALL=C over a Persian LANG", linux_env(none, "C", none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_ALL=C.UTF-8 over a Persian LANG", linux_env(none, "C.UTF-8", none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_ALL=POSIX over a Persian LANG", linux_env(none, "POSIX", none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_MESSAGES=C over a Persian LANG", linux_env(none, none, "C", "fa_IR.UTF-8"), kFull, "fa", true},
      {"C first in LANGUAGE's list", linux_env("C:fa", none, none, none), kFull, "fa", true},
      {"LC_ALL=C, then LC_MESSAGES", linux_env(none, "C", "de_DE.UTF-8", "fa_IR.UTF-8"), kFull, "de", false},
      {"the C locale alone", linux_env(none, none, none, "C"), kFull, "en-US", false},
      {"C in LANGUAGE and LC_ALL", linux_env("C.UTF-8", "C.UTF-8", none, none), kFull, "en-US", false},
      // Every variable counts, not only the first one set.
      {"LANGUAGE Chrome lacks, then LANG", linux_env("xx:yy", none, none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_ALL Chrome lacks, then LANG", linux_env(none, "xx_YY.UTF-8", none, "fa_IR.UTF-8"), kFull, "fa", true},
      {"LC_ALL after LANGUAGE", linux_env("xx", "de_DE.UTF-8", none, "fa_IR.UTF-8"), kFull, "de", false},
      // Persian under its other codes, Dari's and Iranian Persian's.
      {"Dari", linux_env("prs", none, none, none), kFull, "fa", true},
      {"Dari of Afghanistan", linux_env(none, none, none, "prs_AF.UTF-8"), kFull, "fa", true},
      {"Iranian Persian", linux_env("pes", none, none, none), kFull, "fa", true},
      {"Dari where nothing says what Chrome ships", linux_env("prs", none, none, none), {"*"}, "fa", true},
      {"nothing set", linux_env(none, none, none, none), kFull, "en-US", false},
      {"en with a British region", linux_env(none, none, none, "en_AU.UTF-8"), kFull, "en-GB", false},
      {"Spanish of Mexico", linux_env("es_MX", none, none, none), kFull, "es-419", false},
      {"Hebrew under its old code", linux_env("iw_IL", none, none, none), kFull, "he", true},
      {"Arabic", linux_env(none, none, none, "ar_EG.UTF-8"), kFull, "ar", true},
      {"Linux has no setting of its own", [none] {
         UiLocaleSources s = linux_env(none, none, none, "en_US.UTF-8");
         // The setting is filled in although the sources are not marked as Windows, and it must
         // then have no effect.
         s.app_locale = "fa";
         return s;
       }(), kFull, "en-US", false},
      {"Windows: Chrome's own setting first", windows("fa", {"en-US"}), kFull, "fa", true},
      {"Windows: the setting over a Persian system", windows("en-GB", {"fa-IR", "en-US"}), kFull, "en-GB", false},
      {"Windows: else the display language", windows("", {"fa-IR", "en-US"}), kFull, "fa", true},
      {"Windows: the next display language", windows("", {"xx-YY", "ar-SA"}), kFull, "ar", true},
      {"Windows: the environment does not count", [] {
         UiLocaleSources s = windows("", {"en-US"});
         // LANGUAGE would win on Linux, but here the display language has to decide.
         s.language = "fa";
         return s;
       }(), kFull, "en-US", false},
      {"Windows: nothing known", windows("", {}), kFull, "en-US", false},
  };
  for (const Case& c : cases) {
    // "*": every locale ships, as when Chrome's languages folder is not found.
    const std::string got = browsers::ui_locale(
        c.src, [&](const std::string& l) { return c.ships.count("*") > 0 || c.ships.count(l) > 0; });
    EXPECT_EQ(got, c.locale) << c.what;
    // The direction is judged from the locale found, not from the one wanted: Persian on an
    // English-only installation ends as en-US and so reads left to right.
    EXPECT_EQ(browsers::is_rtl_locale(got), c.rtl) << c.what;
  }
}

#ifdef _WIN32
// Chrome at its usual place, with its own language setting in Local State and its languages in
// Application\<version>\Locales.
TEST(ChromeUiLocaleOnWindows, ItsOwnSettingWhenChromeShipsIt) {
  TempDir tmp("chrome-ui");
  const fs::path app = tmp / "pf/Google/Chrome/Application";
  write_file(app / "chrome.exe", "");
  // All three places point into the temporary folder, the last at a path that is never created, so
  // that a Chrome installed on the machine is not picked up.
  ScopedEnv env({{"LOCALAPPDATA", tmp.str()},
                 {"PROGRAMFILES", (tmp / "pf").string()},
                 {"PROGRAMFILES(X86)", (tmp / "none").string()}});
  const fs::path state = tmp / "Google/Chrome/User Data/Local State";
  write_file(state, R"({"intl": {"app_locale": "fa"}})");
  // No languages folder: nothing says Persian is missing.
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "fa");
  EXPECT_TRUE(browsers::chrome_ui_rtl("chrome"));
  // The folder named after a version now exists, so from here on the .pak files in it say which
  // languages ship.
  write_file(app / "150.0.1.2/Locales/en-US.pak", "");
  write_file(app / "150.0.1.2/Locales/de.pak", "");
  write_file(app / "150.0.1.2/Locales/fa.pak", "");
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "fa");
  // The state file is rewritten between calls, and the next call has to give the new setting, so
  // an answer kept from an earlier call would fail here.
  write_file(state, R"({"intl": {"app_locale": "de"}})");
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "de");
  EXPECT_FALSE(browsers::chrome_ui_rtl("chrome"));
  // Without a setting, the system's display language: some locale Chrome ships.
  write_file(state, "{}");
  // The display language of the machine running the test is not known, so any of the three locales
  // with a .pak file is accepted.
  const std::string system = browsers::chrome_ui_locale("chrome");
  EXPECT_TRUE(system == "en-US" || system == "de" || system == "fa") << system;
}
#endif

#ifndef _WIN32
// A Chrome on PATH (a launcher script, as Google Chrome's and Debian's are) with its own
// folder beside it, and its user-data folder.
class Installed : public ::testing::Test {
 protected:
  // The command on PATH is a symbolic link, while the tests put the locales and the initial
  // preferences beside its target in opt. The lookup therefore has to follow the link to find
  // them. The bin folder must exist before the link is made in it.
  void SetUp() override {
    write_script(tmp / "opt/google-chrome", "#!/bin/sh\nexit 0\n");
    fs::create_directories(tmp / "bin");
    fs::create_symlink(tmp / "opt/google-chrome", tmp / "bin/google-chrome");
    // The three variables that rank above LANG are unset by name, since a value from the
    // developer's own session would otherwise decide the locale.
    env = std::make_unique<ScopedEnv>(std::map<std::string, std::optional<std::string>>{
        {"PATH", (tmp / "bin").string()},
        {"CHROME_CONFIG_HOME", (tmp / "config").string()},
        {"LANGUAGE", std::nullopt},
        {"LC_ALL", std::nullopt},
        {"LC_MESSAGES", std::nullopt},
        {"LANG", "fa_IR.UTF-8"}});
  }
  // The google-chrome folder under CHROME_CONFIG_HOME, which SetUp points into the temporary
  // folder. Profiles and the "First Run" marker sit directly inside it.
  fs::path user_data() const { return tmp / "config/google-chrome"; }
  TempDir tmp{"chrome-ui"};
  // Made in SetUp, because its values are paths below tmp. Being declared after tmp, it is
  // destroyed first.
  std::unique_ptr<ScopedEnv> env;
};

// The same LANG gives three answers as the locales folder changes, so the folder has to be read
// again on each call.
TEST_F(Installed, TheLocaleIsPersianOnlyWhenChromeShipsIt) {
  // No locales folder beside it: nothing says a language is missing.
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "fa-IR");
  EXPECT_TRUE(browsers::chrome_ui_rtl("chrome"));
  // The folder now exists without Persian in it, which counts as proof that Chrome lacks it, and
  // English takes over.
  write_file(tmp / "opt/locales/en-US.pak", "");
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "en-US");
  EXPECT_FALSE(browsers::chrome_ui_rtl("chrome"));
  write_file(tmp / "opt/locales/fa.pak", "");
  EXPECT_EQ(browsers::chrome_ui_locale("chrome"), "fa");
  EXPECT_TRUE(browsers::chrome_ui_rtl("chrome"));
}

// A profile's own Preferences file decides alone once it exists, even when it lacks the key or
// cannot be parsed. The initial preferences count for a profile without a file, and then just when
// the first run was made. Anything but a plain true reads as not shown.
TEST_F(Installed, TheBookmarksBar) {
  const fs::path prefs = user_data() / "Default/Preferences";
  struct Case {
    const char* what;
    std::optional<std::string> preferences;  // none: the profile has no file yet
    std::optional<std::string> initial;      // the browser's initial preferences; none: no file
    bool shown;
    // Defaults to true, so that a row names it just when the marker file must be absent.
    bool first_run = true;                   // Chrome made its first run in this folder
  } cases[] = {
      {"nothing anywhere", std::nullopt, std::nullopt, false},
      {"a new profile from initial preferences that show it", std::nullopt,
       R"({"bookmark_bar": {"show_on_all_tabs": true}})", true},
      {"a browser that skipped its first run reads no initial preferences", std::nullopt,
       R"({"bookmark_bar": {"show_on_all_tabs": true}})", false, false},
      {"initial preferences without it", std::nullopt, R"({"browser": {}})", false},
      {"the profile shows it", R"({"bookmark_bar": {"show_on_all_tabs": true}})", std::nullopt, true},
      {"the profile turned it off over the initial preferences", R"({"bookmark_bar": {"show_on_all_tabs": false}})",
       R"({"bookmark_bar": {"show_on_all_tabs": true}})", false},
      {"a written profile without the key: only on the New Tab page", R"({"browser": {}})",
       R"({"bookmark_bar": {"show_on_all_tabs": true}})", false},
      {"a profile file being written", R"({"bookmark_bar": {"show_on_)", std::nullopt, false},
      {"a value of another kind", R"({"bookmark_bar": {"show_on_all_tabs": "yes"}})", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The rows share one folder, so files left by the row before must go first. Removing a file
    // that does not exist is no error, which the first row relies on.
    fs::remove(prefs);
    fs::remove(tmp / "opt/initial_preferences");
    if (c.preferences) write_file(prefs, *c.preferences);
    if (c.initial) write_file(tmp / "opt/initial_preferences", *c.initial);
    fs::remove(user_data() / "First Run");
    // The marker is empty: that it exists is what counts, not what it holds.
    if (c.first_run) write_file(user_data() / "First Run", "");
    EXPECT_EQ(browsers::bookmark_bar_shown("chrome", "Default"), c.shown) << c.what;
  }
  // The older name of the initial preferences counts too.
  fs::remove(prefs);
  fs::remove(tmp / "opt/initial_preferences");
  // The "First Run" marker from the last row is still in place and the profile has no file, so
  // this file is the one that can turn the bar on.
  write_file(tmp / "opt/master_preferences", R"({"bookmark_bar": {"show_on_all_tabs": true}})");
  EXPECT_TRUE(browsers::bookmark_bar_shown("chrome", "Default"));
  // Another profile's folder is its own.
  write_file(user_data() / "Profile 1/Preferences", R"({"bookmark_bar": {"show_on_all_tabs": true}})");
  // An empty object is still a written profile. The bar is therefore hidden for Default, although
  // master_preferences, left from the step above, would show it.
  write_file(prefs, "{}");
  EXPECT_TRUE(browsers::bookmark_bar_shown("chrome", "Profile 1"));
  EXPECT_FALSE(browsers::bookmark_bar_shown("chrome", "Default"));
}
#endif

}  // namespace
