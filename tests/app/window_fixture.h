// What the main window's tests share: a private home, per-user data folder and Chrome on PATH
// for each test, Chrome's profile files written by the test, and an answerer that reads and
// answers the window's message boxes while they are open.
#pragma once

#include "app/window.h"
#include "browsers/browsers.h"
#include "support/test_util.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// One message box as it was shown.
struct Shown {
  QString title;
  QString text;
  QStringList buttons;
  bool rtl = false;
  QString kind;  // the kind its badge shows ("info", "warn", ...)
};

// Answers every message box of the application, in turn, with the next index of its queue
// (-1 closes the box without a button; an empty queue closes it too) and records what it showed.
class Answerer : public QObject {
 public:
  explicit Answerer(std::deque<int> answers = {});
  void push(int answer) { answers_.push_back(answer); }
  const std::vector<Shown>& seen() const { return seen_; }
  void clear() { seen_.clear(); }
  // A box for which `pred` holds is left open for now (and recorded once it is answered); boxes
  // opened over it are answered meanwhile.
  void hold_while(std::function<bool(const Shown&)> pred) { hold_ = std::move(pred); }

 private:
  void tick();
  std::function<bool(const Shown&)> hold_;
  std::deque<int> answers_;
  std::vector<Shown> seen_;
  QTimer timer_;
};

// A test's own world: HOME (with Documents), LOCALAPPDATA, CHROME_CONFIG_HOME, and a fake
// google-chrome-stable first on PATH that writes its arguments to a file (or no Chrome at all).
class World {
 public:
  explicit World(bool with_chrome = true);
  ~World();

  // Chrome's user-data folder.
  fs::path chrome_root() const;
  // Writes "Local State" listing the profiles (folder, display name) and makes their folders.
  void profiles(const std::vector<std::pair<std::string, std::string>>& list, const std::string& last_used = "");
  // Writes the profile's "Secure Preferences" with the helper loaded from folder (state 1 on, 0 off).
  void helper_loaded(const std::string& profile, const std::string& folder, int state = 1);
  // Writes the settings file.
  void settings(const json& cfg) const;
  // The settings file's record now ({} when there is none).
  json saved() const;
  // Chrome's arguments of the first launch since the last call, waiting at most seconds.
  std::vector<std::string> wait_launch(double seconds);

  testsupport::TempDir dir{"window"};

 private:
  std::unique_ptr<testsupport::ScopedEnv> env_;
};

// A built window with its event loop run briefly.
std::unique_ptr<app::Window> make_window();

// Runs the event loop until pred holds (true) or ms have passed (false).
bool wait_until(const std::function<bool()>& pred, int ms);

}  // namespace window_test
