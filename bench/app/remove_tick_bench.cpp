// The cost of one remove-wizard tick on the GUI thread while it waits for the user ("guide"),
// with a realistic profile: Secure Preferences and Preferences of about 5 MB each with 200
// extensions, the helper still loaded — beside the plain parse of the same two files and the
// plain extension_state check, the part of the work no end test can avoid.
#include "browsers/browsers.h"
#include "support/fake_desktop.h"
#include "support/test_util.h"
#include "winutil/winutil.h"
#include "wizard/wizard.h"

#include "padded_profile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

using bench_profile::percentile;

namespace {

std::size_t entries(const fs::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 100;

  testsupport::TempDir t("remove-tick-bench");
  fs::create_directories(t / "bin");
  fs::create_directories(t / "temp");
  testsupport::write_script(t / "bin/google-chrome-stable", "exit 0\n");
  testsupport::ScopedEnv env({{"CHROME_CONFIG_HOME", (t / "config").string()},
                              {"XDG_CONFIG_HOME", std::nullopt},
                              {"TMPDIR", (t / "temp").string()},
                              {"PATH", (t / "bin").string() + ":/usr/bin:/bin"}});
  browsers::reload_environment();
  const fs::path root = browsers::browser_entry("chrome").root;
  fs::create_directories(root / "Default");
  const std::string helper = (t / "helper").string();
  fs::create_directories(helper);

  json settings = json::object();
  for (int i = 0; i < 199; ++i) {
    std::string id(32, 'a');
    for (int k = 0, n = i; k < 4; ++k, n /= 16) id[31 - k] = static_cast<char>('a' + n % 16);
    settings[id] = bench_profile::entry(i, (t / ("ext" + std::to_string(i))).string(), "Extension " + std::to_string(i));
  }
  settings["pppppppppppppppppppppppppppppppp"] = bench_profile::entry(999, helper, "Extension 999");
  const std::string secure = json{{"extensions", {{"settings", settings}}}}.dump();
  const std::string prefs = json{{"extensions", {{"settings", settings}, {"ui", {{"developer_mode", true}}}}}}.dump();
  testsupport::write_file(root / "Default/Secure Preferences", secure);
  testsupport::write_file(root / "Default/Preferences", prefs);

  // Chrome's window still there, on a fake desktop: the tick in "guide" looks that it is and does
  // its end test, nothing else.
  test::FakeDesktop desk;
  winutil::use_desktop(&desk);
  wizard::RemoveWizard w("Default", QString::fromStdString(helper), QStringLiteral("pppppppppppppppppppppppppppppppp"),
                         [](const QString& k) { return k; }, false);
  w.state = QStringLiteral("guide");
  w.hwnd = desk.add_chrome_window(u"Extensions - Google Chrome", {0, 0, 1920, 1040});

  std::vector<double> tick, check, parse;
  QElapsedTimer clock;
  for (int i = 0; i < rounds; ++i) {
    clock.start();
    w.tick();
    tick.push_back(clock.nsecsElapsed() / 1e6);
    clock.start();
    const std::string st = browsers::extension_state("chrome", "Default", helper);
    check.push_back(clock.nsecsElapsed() / 1e6);
    clock.start();
    const auto a = json::parse(testsupport::read_file(root / "Default/Secure Preferences"));
    const auto b = json::parse(testsupport::read_file(root / "Default/Preferences"));
    parse.push_back(clock.nsecsElapsed() / 1e6);
    if (a.empty() || b.empty() || st != "enabled") return 1;
  }
  winutil::use_desktop(nullptr);
  if (w.timer->isActive() || w.state != QLatin1String("guide")) return 1;  // the helper never looked gone

  std::printf("remove wizard tick, %d rounds, Secure Preferences %.1f MB + Preferences %.1f MB, 200 extensions\n",
              rounds, secure.size() / 1048576.0, prefs.size() / 1048576.0);
  std::printf("  tick (end test): median %.2f ms, p99 %.2f ms, %.1f %% of the 450 ms period\n", percentile(tick, 0.5),
              percentile(tick, 0.99), percentile(tick, 0.5) / 450.0 * 100.0);
  std::printf("  extension_state: median %.2f ms; tick/extension_state %.2fx\n", percentile(check, 0.5),
              percentile(tick, 0.5) / percentile(check, 0.5));
  std::printf("  plain parse of both files: median %.2f ms; tick/parse %.2fx\n", percentile(parse, 0.5),
              percentile(tick, 0.5) / percentile(parse, 0.5));
  std::printf("  files left in the temporary folder: %zu\n", entries(t / "temp"));
  return 0;
}
