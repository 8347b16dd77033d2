// The cost of one helper-status refresh on the GUI thread with a realistic profile: Secure
// Preferences and Preferences of about 5 MB each with 200 extensions, and the helper folder
// compared with the shipped copy by SHA-256 — beside the plain parse of the same two files,
// the part of the work no inspection can avoid.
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
  return 0;
}
