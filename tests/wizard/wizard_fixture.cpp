/*
 * Sets up the surroundings of a wizard test from real files in a temporary folder and windows on
 * the fake desktop. The constructor redirects the environment to that folder before it reloads the
 * browser lookup, then installs the desktop and leaves Chrome running with neither a window nor
 * the helper. From there a test adds windows, rewrites the profile or toggles the lock to move the
 * scene along. The destructor takes the process-wide settings back.
 */
#include "wizard_fixture.h"

#include <nlohmann/json.hpp>

#include "browsers/browsers.h"

#include <unistd.h>

namespace wizard_test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

QString tr_keys(const QString& k) { return QLatin1Char('[') + k + QLatin1Char(']'); }

WizardTest::WizardTest() {
  // "chromium" on PATH is a script that records its arguments: the browser started in a profile.
  testsupport::write_script(tmp / "bin/chromium", "echo \"$@\" >> '" + (tmp / "started").string() + "'\n");
  fs::create_directories(tmp / "config/chromium/Default");
  // It ships English and Persian, and shows its interface in English unless a test says otherwise.
  testsupport::write_file(tmp / "bin/locales/en-US.pak", "");
  testsupport::write_file(tmp / "bin/locales/fa.pak", "");
  // LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG, so they get no value here; one inherited from
  // the shell would decide the language instead.
  env = std::make_unique<testsupport::ScopedEnv>(std::map<std::string, std::optional<std::string>>{
      {"PATH", (tmp / "bin").string()},
      {"CHROME_CONFIG_HOME", (tmp / "config").string()},
      {"LANGUAGE", std::nullopt},
      {"LC_ALL", std::nullopt},
      {"LC_MESSAGES", std::nullopt},
      {"LANG", "en_US.UTF-8"}});
  browsers::reload_environment();
  ext_dir = (tmp / "helper").string();
  fs::create_directories(ext_dir);
  chrome_pid = d.add_process(u"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
  winutil::use_desktop(&d);
  write_profile(Helper::none);
  chrome_runs(true);
}

void WizardTest::chrome_runs(bool runs) {
  // Chrome's lock in its user-data folder names the host and the process holding it: this test's.
  const fs::path lock = tmp / "config/chromium/SingletonLock";
  // Removing first lets chrome_runs(true) be called twice, as create_symlink throws when the name
  // is taken.
  std::error_code ec;
  fs::remove(lock, ec);
  if (!runs) return;
  // The zeroed buffer and the length one short keep the name terminated even when it is cut off.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // The link's target is data, such as "myhost-4242", and need not exist as a path.
  fs::create_symlink(std::string(host) + "-" + std::to_string(::getpid()), lock);
}

WizardTest::~WizardTest() {
  // The desktop is withdrawn while d still exists, and env is reset by hand because members die
  // only after this body, too late for the reload to read the restored variables.
  winutil::use_desktop(nullptr);
  env.reset();
  browsers::reload_environment();
}

Hwnd WizardTest::chrome_appears(bool front) {
  chrome = d.add_window({.cls = u"Chrome_WidgetWin_1", .title = u"Extensions - Google Chrome", .pid = chrome_pid,
                         .rect = win_rect, .zoomed = true, .maximized_rect = win_rect});
  page = d.add_window({.cls = u"Chrome_RenderWidgetHostHWND", .pid = chrome_pid, .rect = page_area, .parent = chrome});
  if (front) d.set_foreground(chrome);
  return chrome;
}

Hwnd WizardTest::other_in_front() {
  const std::uint32_t pid = d.add_process(u"C:\\Windows\\notepad.exe");
  const Hwnd h = d.add_window({.cls = u"Notepad", .title = u"notes", .pid = pid, .rect = {0, 0, 400, 300}});
  d.set_foreground(h);
  return h;
}

Hwnd WizardTest::open_dialog(bool closes) {
  dialog = d.add_window({.cls = u"#32770", .title = u"Select the extension directory.", .pid = chrome_pid,
                         .rect = {500, 300, 1300, 800}, .closes_on_ok = closes});
  d.add_window({.cls = u"Edit", .pid = chrome_pid, .parent = dialog, .ctrl_id = 1152});
  d.add_window({.cls = u"Button", .title = u"Select Folder", .pid = chrome_pid, .parent = dialog, .ctrl_id = 1});
  d.set_foreground(dialog);
  return dialog;
}

std::string WizardTest::profile_dir() const { return (tmp / "config/chromium/Default").string(); }

void WizardTest::write_profile(Helper helper, bool dev_mode) {
  json secure = {{"extensions", {{"settings", json::object()}}}};
  // Another extension is always there; it must never count.
  secure["extensions"]["settings"]["bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"] = {{"path", (tmp / "other").string()}, {"state", 1}};
  if (helper != Helper::none) {
    json entry = {{"path", ext_dir}, {"location", 4}, {"state", 1}};
    // This list alone tells disabled from enabled; state stays 1 in both.
    if (helper == Helper::disabled) entry["disable_reasons"] = json::array({1});
    secure["extensions"]["settings"][helper_id] = entry;
  }
  const json prefs = {{"extensions", {{"ui", {{"developer_mode", dev_mode}}}}}};
  testsupport::write_file(fs::path(profile_dir()) / "Secure Preferences", secure.dump());
  testsupport::write_file(fs::path(profile_dir()) / "Preferences", prefs.dump());
}

std::vector<QString> WizardTest::buttons(const spotlight::Card& card) const {
  std::vector<QString> out;
  for (QPushButton* b : card.buttons) out.push_back(b->text());
  return out;
}

void WizardTest::press(const spotlight::Card& card, const QString& text) {
  for (QPushButton* b : card.buttons)
    if (b->text() == text) {
      // A click runs its slots at once and may change the card's buttons, so the loop must not go
      // on after it.
      b->click();
      return;
    }
  ADD_FAILURE() << "no button " << text.toStdString();
}

}  // namespace wizard_test
