// The cost of one helper-status refresh on the GUI thread with a realistic profile: Secure
// Preferences and Preferences of about 5 MB each with 200 extensions, and the helper folder
// compared with the shipped copy by SHA-256 — beside the plain parse of the same two files,
// the part of the work no inspection can avoid. Then the full inspection (what a change of
// profile or language waits for) on a heavy user's profile: the same extensions, and in
// Preferences the per-site maps of content settings and engagement that grow to thousands of
// origins, beside nlohmann::json's parse of the same files.
#include "app/meta.h"
#include "app/window.h"
#include "browsers/browsers.h"
#include "support/test_util.h"

#include "padded_profile.h"

#include <QApplication>
#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

using bench_profile::percentile;

namespace {

std::string origin(int i) { return "https://www.site" + std::to_string(i) + ".example:443,*"; }

std::string chrome_time(int i) { return std::to_string(13340000000000000LL + i * 7919LL); }

// Chrome's per-site maps of a heavy user, each keyed by origin: their names and their sizes.
struct SiteMap {
  const char* name;
  int origins;
};
constexpr SiteMap kSiteMaps[] = {{"site_engagement", 20000},         {"media_engagement", 8000},
                                 {"cookie_controls_metadata", 5000}, {"client_hints", 3000},
                                 {"permission_autoblocking_data", 2000}, {"notifications", 300}};

// Chrome writes its files with the keys of every object sorted, as nlohmann::json keeps them.
using sorted_json = nlohmann::json;

sorted_json site_entry(const char* map, int i) {
  sorted_json e = {{"last_modified", chrome_time(i)}};
  const std::string m = map;
  if (m == "site_engagement")
    e["setting"] = {{"lastEngagementTime", 1.3345e16 + i}, {"lastShortcutLaunchTime", 0.0},
                    {"pointsAddedToday", i % 15 + 0.5}, {"rawScore", i % 100 + 0.25}};
  else if (m == "media_engagement")
    e["setting"] = {{"audibleMovingAverage", 0.5}, {"hasHighScore", i % 9 == 0}, {"lastMediaPlaybackTime", 1.33e12 + i},
                    {"mediaPlaybacks", i % 7}, {"visits", i % 40 + 1}};
  else if (m == "client_hints")
    e["setting"] = {{"client_hints", {9, 10, 11, 13, 14, 16, 23, 25, 29}}};
  else if (m == "permission_autoblocking_data")
    e["setting"] = {{"Notifications", {{"dismiss_count", i % 3}, {"ignore_count", i % 5}}}};
  else if (m == "notifications")
    e["setting"] = i % 2 + 1;
  else
    e["setting"] = sorted_json::object();
  return e;
}

// The padded profile's Preferences text with the heavy user's "profile" section added.
std::string heavy_preferences(const std::string& prefs) {
  sorted_json exceptions = sorted_json::object();
  for (const SiteMap& m : kSiteMaps) {
    sorted_json& sites = exceptions[m.name] = sorted_json::object();
    for (int i = 0; i < m.origins; ++i) sites[origin(i)] = site_entry(m.name, i);
  }
  const sorted_json profile = {{"content_settings", {{"exceptions", std::move(exceptions)}}}, {"name", "Me"}};
  return prefs.substr(0, prefs.rfind('}')) + ",\"profile\":" + profile.dump() + "}";
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;

  testsupport::TempDir t("status-bench");
  fs::create_directories(t / "home/Documents");
  fs::create_directories(t / "bin");
  testsupport::write_script(t / "bin/google-chrome-stable", "exit 0\n");
  testsupport::ScopedEnv env({{"HOME", (t / "home").string()},
                              {"LOCALAPPDATA", (t / "appdata").string()},
                              {"CHROME_CONFIG_HOME", (t / "config").string()},
                              {"XDG_CONFIG_HOME", std::nullopt},
                              {"PATH", (t / "bin").string() + ":/usr/bin:/bin"}});
  browsers::reload_environment();
  const fs::path root = browsers::browser_entry("chrome").root;
  fs::create_directories(root / "Default");
  testsupport::write_file(root / "Local State", json{{"profile", {{"info_cache", {{"Default", {{"name", "Me"}}}}}}}}.dump());

  app::Window w;
  const json shipped = json::parse(testsupport::read_file(fs::path(app::EXT_SRC) / "manifest.json"));
  json settings = json::object();
  for (int i = 0; i < 199; ++i) {
    std::string id(32, 'a');
    for (int k = 0, n = i; k < 4; ++k, n /= 16) id[31 - k] = static_cast<char>('a' + n % 16);
    settings[id] = bench_profile::entry(i, (t / ("ext" + std::to_string(i))).string(), "Extension " + std::to_string(i));
  }
  json helper = bench_profile::entry(999, w.ext_dir, shipped["name"].get<std::string>());
  helper["manifest"] = shipped;
  settings["pppppppppppppppppppppppppppppppp"] = helper;
  const std::string secure = json{{"extensions", {{"settings", settings}}}}.dump();
  const std::string prefs = json{{"extensions", {{"settings", settings}, {"ui", {{"developer_mode", true}}}}}}.dump();
  testsupport::write_file(root / "Default/Secure Preferences", secure);
  testsupport::write_file(root / "Default/Preferences", prefs);

  // Let the files age past the status line's freshness window, as a profile at rest is.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (const char* f : {"Default/Secure Preferences", "Default/Preferences"}) fs::last_write_time(root / f, old);
  for (const std::string& d : {w.ext_dir, app::EXT_SRC}) {
    fs::last_write_time(d, old);
    for (const auto& e : fs::directory_iterator(d)) fs::last_write_time(e.path(), old);
  }

  std::vector<double> refresh, fresh, parse;
  QElapsedTimer clock;
  w.refresh_ext();  // the first tick reads everything (measured below as "after a change")
  for (int i = 0; i < rounds; ++i) {
    clock.start();
    w.refresh_ext();
    refresh.push_back(clock.nsecsElapsed() / 1e6);
    clock.start();
    w.inspect();  // what a refresh costs when the files have just changed
    fresh.push_back(clock.nsecsElapsed() / 1e6);
    clock.start();
    const auto a = json::parse(testsupport::read_file(root / "Default/Secure Preferences"));
    const auto b = json::parse(testsupport::read_file(root / "Default/Preferences"));
    parse.push_back(clock.nsecsElapsed() / 1e6);
    if (a.empty() || b.empty()) return 1;
  }
  std::printf("status refresh, %d rounds, Secure Preferences %.1f MB + Preferences %.1f MB, 200 extensions (state %s)\n",
              rounds, secure.size() / 1048576.0, prefs.size() / 1048576.0, w.info.state.c_str());
  std::printf("  refresh_ext: median %.2f ms, p99 %.2f ms (goal p99 < 15 ms), %.2f %% of the 2500 ms tick\n",
              percentile(refresh, 0.5), percentile(refresh, 0.99), percentile(refresh, 0.5) / 2500.0 * 100.0);
  std::printf("  a refresh after a change (one full inspection): median %.2f ms, p99 %.2f ms\n",
              percentile(fresh, 0.5), percentile(fresh, 0.99));
  std::printf("  plain parse of both files: median %.2f ms, p99 %.2f ms; refresh/parse %.2fx\n", percentile(parse, 0.5),
              percentile(parse, 0.99), percentile(refresh, 0.5) / percentile(parse, 0.5));

  // The heavy user's profile in place of the padded one.
  const int heavy_rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::string heavy = heavy_preferences(prefs);
  testsupport::write_file(root / "Default/Preferences", heavy);
  fs::last_write_time(root / "Default/Preferences", old);
  std::vector<double> heavy_fresh, heavy_parse;
  w.inspect();
  for (int i = 0; i < heavy_rounds; ++i) {
    clock.start();
    w.inspect();
    heavy_fresh.push_back(clock.nsecsElapsed() / 1e6);
    clock.start();
    const auto a = nlohmann::json::parse(testsupport::read_file(root / "Default/Secure Preferences"));
    const auto b = nlohmann::json::parse(testsupport::read_file(root / "Default/Preferences"));
    heavy_parse.push_back(clock.nsecsElapsed() / 1e6);
    if (a.empty() || b.empty()) return 1;
  }
  std::string maps;
  for (const SiteMap& m : kSiteMaps) maps += std::string(maps.empty() ? "" : ", ") + m.name + " " + std::to_string(m.origins);
  std::printf("heavy user's profile, %d rounds, Secure Preferences %.1f MB + Preferences %.1f MB, 200 extensions and "
              "origins in Preferences: %s (state %s)\n",
              heavy_rounds, secure.size() / 1048576.0, heavy.size() / 1048576.0, maps.c_str(), w.info.state.c_str());
  std::printf("  one full inspection: median %.2f ms, p99 %.2f ms (padded profile: median %.2f ms, p99 %.2f ms)\n",
              percentile(heavy_fresh, 0.5), percentile(heavy_fresh, 0.99), percentile(fresh, 0.5),
              percentile(fresh, 0.99));
  std::printf("  nlohmann::json parse of both files: median %.2f ms; inspection/parse %.2fx\n",
              percentile(heavy_parse, 0.5), percentile(heavy_fresh, 0.5) / percentile(heavy_parse, 0.5));
  return 0;
}
