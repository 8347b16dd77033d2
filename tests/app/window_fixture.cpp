/*
 * Gives the window tests a private world: a home, a browser configuration and a settings file of
 * their own, a script in place of Chrome, and an Answerer that replies to modal questions. A World
 * must exist before the window is made, since it sets the environment and clears the settings. An
 * Answerer must exist before the question opens, because the question's own event loop holds up
 * the test's code while the timer goes on ticking. wait_launch() and wait_until() keep events
 * running while a test waits.
 */
#include "window_fixture.h"

#include "app/meta.h"
#include "app/settings.h"
#include "dialogs/box.h"
#include "dialogs/kinds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <chrono>
#include <sstream>
#include <thread>

namespace window_test {

namespace {
// The settings file's folder is worked out once per process: every window test shares one
// private folder, set before anything reads it, and each World empties the file.
struct PrivateAppData {
  PrivateAppData() {
    static testsupport::TempDir dir("window-appdata");
    ::setenv("LOCALAPPDATA", dir.str().c_str(), 1);
  }
} private_app_data;
}  // namespace

Answerer::Answerer(std::deque<int> answers) : answers_(std::move(answers)) {
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  timer_.start(5);
}

void Answerer::tick() {
  // The topmost modal box is taken, so a question opened over another is answered first and uses
  // up the earlier answer.
  auto* box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  Shown s;
  if (auto* t = box->findChild<QLabel*>(QStringLiteral("title"))) s.title = t->text();
  if (auto* t = box->findChild<QLabel*>(QStringLiteral("body"))) s.text = t->text();
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty()) s.buttons << b->text();
  s.rtl = box->layoutDirection() == Qt::RightToLeft;
  // The kind is found by its badge's glyph; without a match it keeps its default.
  if (auto* badge = box->findChild<QLabel*>(QStringLiteral("badge")))
    for (const auto& [name, k] : dialogs::KINDS)
      if (k.glyph == badge->text()) s.kind = name;
  // While hold_ returns true the box stays open, unrecorded and with no answer used up, and the
  // next tick asks again.
  if (hold_ && hold_(s)) return;
  seen_.push_back(s);
  // With no answers left the box is rejected, so an unexpected question cannot hang the test but
  // still counts in seen_. An answer is a button's index: in the install question 2 picks the
  // automatic mode.
  int answer = -1;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  if (answer >= 0)
    box->_pick(answer);
  else
    box->reject();
}

World::World(bool with_chrome) {
  // The shipped helper files lie beside the program; beside a test program they are the
  // source tree's.
  if (!fs::exists(app::EXT_SRC)) {
    std::error_code ec;
    fs::create_symlink(fs::path(BOARDLIFT_SOURCE_DIR) / "extension", app::EXT_SRC, ec);
  }
  fs::create_directories(dir / "home/Documents");
  fs::create_directories(dir / "bin");
  if (with_chrome) {
    // Writes one argument per line to a temporary file and then renames it, so that wait_launch()
    // never reads a half-written list.
    testsupport::write_script(dir / "bin/google-chrome-stable",
                              "out='" + (dir / "args").string() + "'\n"
                              ": > \"$out.tmp\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                              "/bin/mv \"$out.tmp\" \"$out\"\n");
  }
  // Without Chrome the path holds just the empty private folder, so a browser installed on the
  // machine is not found through it.
  env_ = std::make_unique<testsupport::ScopedEnv>(std::map<std::string, std::optional<std::string>>{
      {"HOME", (dir / "home").string()},
      {"CHROME_CONFIG_HOME", (dir / "config").string()},
      {"XDG_CONFIG_HOME", std::nullopt},
      {"PATH", with_chrome ? (dir / "bin").string() + ":/usr/bin:/bin" : (dir / "bin").string()},
  });
  browsers::reload_environment();
  fs::remove(app::SETTINGS);
}

World::~World() {
  fs::remove(app::SETTINGS);
  // The environment goes back before the reload, or the browsers code would read this World's
  // folders again.
  env_.reset();
  browsers::reload_environment();
}

fs::path World::chrome_root() const { return browsers::browser_entry("chrome").root; }

// {"Default", "Me"} becomes profile.info_cache.Default.name = "Me", together with a folder
// Default. An empty last_used leaves that key out.
void World::profiles(const std::vector<std::pair<std::string, std::string>>& list, const std::string& last_used) {
  json cache = json::object();
  for (const auto& [folder, name] : list) {
    cache[folder] = {{"name", name}};
    fs::create_directories(chrome_root() / folder);
  }
  json state = {{"profile", {{"info_cache", cache}}}};
  if (!last_used.empty()) state["profile"]["last_used"] = last_used;
  testsupport::write_file(chrome_root() / "Local State", state.dump());
}

// Replaces the whole preferences file, so a second call for a profile leaves one entry. The id is
// the one the tests expect the remove wizard to receive, and deleting the file makes the helper
// count as removed.
void World::helper_loaded(const std::string& profile, const std::string& folder, int state) {
  const json sp = {{"extensions", {{"settings", {{"abcdefghabcdefghabcdefghabcdefgh",
                                                  {{"path", folder}, {"location", 4}, {"state", state}}}}}}}};
  testsupport::write_file(chrome_root() / profile / "Secure Preferences", sp.dump());
}

void World::settings(const json& cfg) const {
  testsupport::write_file(app::SETTINGS, cfg.dump(2));
}

json World::saved() const {
  const std::string text = testsupport::read_file(app::SETTINGS);
  if (text.empty()) return json::object();
  // Malformed text gives a discarded value instead of an exception.
  return json::parse(text, nullptr, false);
}

// Returns an empty list on timeout, and also for a launch without arguments.
std::vector<std::string> World::wait_launch(double seconds) {
  const fs::path f = dir / "args";
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < seconds * 1000) {
    if (fs::exists(f)) {
      std::vector<std::string> out;
      std::istringstream in(testsupport::read_file(f));
      for (std::string line; std::getline(in, line);) out.push_back(line);
      // Removed once read, so the next call waits for a new launch.
      fs::remove(f);
      return out;
    }
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::unique_ptr<app::Window> make_window() {
  auto w = std::make_unique<app::Window>();
  QCoreApplication::processEvents();
  return w;
}

// The condition is tested before the clock, so one that already holds succeeds even with ms 0.
// Tests also use it to show that nothing happens: 600 ms without a wizard outlasts the 300 ms
// delay of a follow-up install.
bool wait_until(const std::function<bool()>& pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace window_test
