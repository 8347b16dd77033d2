// The wizards end to end, from the main window's actions, against real Chromium in a fresh
// profile with the helper not loaded: the install wizard opens Chromium, types the extensions
// page, switches Developer mode on, presses Load unpacked and fills the folder dialog; the
// remove wizard opens the helper's own page and waits while the test presses Remove as a user
// would; a reinstall runs both in turn.
//
// Where the wizard's fixed offsets into the page miss Chromium's real controls (read over
// DevTools), the test plays the user and clicks the real control; the wizard must still finish.
// The offsets are printed, as "offsets: ...".
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/i18n.h"
#include "browsers/browsers.h"
#include "devtools.h"
#include "spotlight/spotlight.h"
#include "support/x/xtools.h"
#include "window_fixture.h"
#include "wizard/wizard.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using window_test::Answerer;
using window_test::wait_until;
using winutil::ScreenRect;

const fs::path kWrapperDir = fs::path(BOARDLIFT_SOURCE_DIR) / "tests/support/chromium/bin";
const fs::path kHarness = fs::path(BOARDLIFT_SOURCE_DIR) / "tests/support/chromium/chromium.js";

// The boxes of the extensions page's controls, in CSS pixels of the page, and where the page
// lies on the screen.
const char* kControls = R"JS((() => {
  const deep = (root, sel) => {
    const f = root.querySelector(sel);
    if (f) return f;
    for (const e of root.querySelectorAll('*'))
      if (e.shadowRoot) { const r = deep(e.shadowRoot, sel); if (r) return r; }
    return null;
  };
  const box = (sel) => {
    const el = deep(document, sel);
    if (!el) return null;
    const b = el.getBoundingClientRect();
    return b.width > 0 ? [b.left, b.top, b.right, b.bottom] : null;
  };
  const dev = deep(document, '#devMode');
  return {dev: box('#devMode'), load: box('#loadUnpacked'), remove: box('#remove-extension'),
          dev_on: !!(dev && dev.checked),
          x: window.screenX + (window.outerWidth - window.innerWidth) / 2,
          y: window.screenY + window.outerHeight - window.innerHeight, dpr: window.devicePixelRatio};
})())JS";

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
  double cx() const { return (left + right) / 2; }
  double cy() const { return (top + bottom) / 2; }
};

class WizardE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || winutil::desktop().kind() != "x11") GTEST_SKIP() << "no X display";
    if (!fs::exists("/usr/lib/chromium/chromium") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
      GTEST_SKIP() << "no Chromium installed";
    world = std::make_unique<window_test::World>(false);
    world->profiles({{"Default", "Person 1"}});
    world->settings({{"lang", "en"}, {"lang_asked", true}, {"tour_done", true}});  // no first-run questions
    pidfile = world->dir / "chromium.pids";
    // The program starts "chromium" from PATH: the test wrapper, headed, with a debugging port on
    // 127.0.0.1 for reading the page, and no warning bar over the page.
    env = std::make_unique<testsupport::ScopedEnv>(std::map<std::string, std::optional<std::string>>{
        {"PATH", kWrapperDir.string() + ":/usr/bin:/bin"},
        {"BOARDLIFT_CHROMIUM_HEADFUL", "1"},
        {"BOARDLIFT_CHROMIUM_PIDFILE", pidfile.string()},
        {"BOARDLIFT_CHROMIUM_FLAGS", "--remote-debugging-port=0\n--test-type\n--disable-features=Translate"},
    });
    browsers::reload_environment();
    w = window_test::make_window();
    w->cfg["lang"] = "en";
    w->lang = "en";
    w->apply_lang();
    w->show();
    w->refresh_ext();
  }
  void TearDown() override {
    w.reset();
    // Only the browsers this test started end.
    std::ifstream in(pidfile);
    for (int pid = 0; in >> pid;)
      if (pid > 0) ::kill(pid, SIGTERM);
    env.reset();
    world.reset();
    browsers::reload_environment();
  }

  fs::path user_data() const { return browsers::browser_entry("chrome").root; }
  std::optional<json> controls(const std::string& page = "chrome://extensions") {
    std::optional<int> port = wizard_x::DevTools::port_of(user_data());
    if (!port) return std::nullopt;
    return wizard_x::DevTools(*port).eval(page, kControls);
  }
  // A control's box in physical screen pixels.
  std::optional<Box> screen_box(const json& c, const char* name) {
    if (!c.contains(name) || !c[name].is_array()) return std::nullopt;
    const double k = c.value("dpr", 1.0), x = c.value("x", 0.0), y = c.value("y", 0.0);
    const json& b = c[name];
    return Box{x + b[0].get<double>() * k, y + b[1].get<double>() * k, x + b[2].get<double>() * k,
               y + b[3].get<double>() * k};
  }
  // Compares the wizard's hole and click point for a step with the real control; true when the
  // click point lies on the control.
  bool report(wizard::InstallWizard& iw, const QString& which, const Box& real, bool* inside = nullptr) {
    const auto [win, pg] = iw._page();
    const double s = iw._scale();
    const ScreenRect hole = wizard::geom::hole(which, pg, s, iw.chrome_rtl);
    const auto [cx, cy] = wizard::geom::click_point(which, pg, s, iw.chrome_rtl);
    if (inside)
      *inside = real.left >= hole.left && real.top >= hole.top && real.right <= hole.right && real.bottom <= hole.bottom;
    std::ostringstream line;
    line << "offsets: " << which.toStdString() << " scale " << s << " window (" << win.left << "," << win.top << ","
         << win.right << "," << win.bottom << ") page (" << pg.left << "," << pg.top << "," << pg.right << ","
         << pg.bottom << ") hole (" << hole.left << "," << hole.top << "," << hole.right << "," << hole.bottom
         << ") control (" << real.left << "," << real.top << "," << real.right << "," << real.bottom
         << ") control - hole (" << real.left - hole.left << "," << real.top - hole.top << ","
         << real.right - hole.right << "," << real.bottom - hole.bottom << ") click (" << cx << "," << cy
         << ") on the control: " << (real.contains(std::trunc(cx), std::trunc(cy)) ? "yes" : "no")
         << ", control inside the hole: "
         << (real.left >= hole.left && real.top >= hole.top && real.right <= hole.right && real.bottom <= hole.bottom
                 ? "yes"
                 : "no");
    std::printf("%s\n", line.str().c_str());
    std::fflush(stdout);
    return real.contains(std::trunc(cx), std::trunc(cy));
  }
  void press(spotlight::Card& card, const QString& key) {
    for (QPushButton* b : card.buttons)
      if (b->text() == app::S("en", key)) {
        b->click();
        return;
      }
  }

  // Clicks Chromium's window when the card asks for it, as the user would.
  void click_chromium_when_asked(spotlight::Card* card) {
    if (!card || !card->isVisible() || card->body->text() != app::S("en", "wiz_click_chrome")) return;
    if (state_of_card_owner != "launch") return;  // asked again only while it looks for Chromium
    const winutil::Hwnd h = winutil::find_chrome_window(u"");
    if (!h) return;
    const ScreenRect r = winutil::rect(h);
    std::printf("user: clicks Chromium's window\n");
    winutil::click_screen((r.left + r.right) / 2.0, r.top + 300.0);
  }

  // The user closes Chromium: Alt+F4 on its window, made the active one first.
  void close_chromium() {
    const winutil::Hwnd h = winutil::find_chrome_window(u"");
    ASSERT_NE(h, 0u) << "no Chromium window to close";
    std::printf("user: closes Chromium's window\n");
    // A loaded machine may lose the keys: the user presses them again while the window stays.
    for (int k = 0; k < 3; ++k) {
      if (k > 0) std::printf("user: presses Alt+F4 again, Chromium's window is still there\n");
      // the keys go to Chromium only: to no other window, should this one go meanwhile
      if (testsupport::x::activate(h)) testsupport::x::key(QStringLiteral("alt+F4"));
      if (wait_until([&] { return !winutil::user32.IsWindow(h); }, 5000)) return;
    }
  }
  // A real click on the card's button of that text.
  void click(spotlight::Card& card, const QString& key) {
    for (QPushButton* b : card.buttons)
      if (b->text() == app::S(w->lang, key)) {
        card.raise();
        wait_until([] { return false; }, 300);
        std::printf("user: clicks %s\n", key.toUtf8().constData());
        testsupport::x::click_at(b->mapToGlobal(b->rect().center()));
        return;
      }
    ADD_FAILURE() << "no button " << key.toStdString() << " on the card";
  }
  // The card says Chrome is not running, with Try again and Cancel, over no dimming.
  template <typename Wizard>
  void expect_gone_card(Wizard& wiz) {
    EXPECT_EQ(wiz.card->body->text(), app::S(w->lang, "wiz_gone"));
    std::vector<QString> shown;
    for (QPushButton* b : wiz.card->buttons) shown.push_back(b->text());
    EXPECT_EQ(shown, (std::vector<QString>{app::S(w->lang, "wiz_retry"), app::S(w->lang, "wiz_cancel")}));
    EXPECT_TRUE(wiz.card->isVisible());
  }
  // A step's lit hole over the real control; the control's box.
  void expect_lit(wizard::InstallWizard& iw, const char* which, const char* name, Box* real = nullptr) {
    std::optional<json> c;
    ASSERT_TRUE(wait_until([&] { return (c = controls()) && (*c)[name].is_array(); }, 20000)) << name;
    const Box b = *screen_box(*c, name);
    if (real) *real = b;
    ASSERT_TRUE(wait_until([&] { return iw.step == which && iw.spot->isVisible(); }, 5000)) << which;
    const QRect hole = iw.spot->hole.translated(iw.spot->geometry().topLeft());
    const QRect control(int(std::floor(b.left)), int(std::floor(b.top)),
                        int(std::ceil(b.right)) - int(std::floor(b.left)),
                        int(std::ceil(b.bottom)) - int(std::floor(b.top)));
    std::printf("lit %s: hole (%d,%d %dx%d) control (%d,%d %dx%d)\n", which, hole.x(), hole.y(), hole.width(),
                hole.height(), control.x(), control.y(), control.width(), control.height());
    EXPECT_TRUE(hole.contains(control)) << which << ": the lit hole misses the control";
  }
  // The helper loaded into the profile by Chromium itself (Load unpacked over DevTools), with
  // Developer mode on, before the program starts Chromium.
  void load_helper() {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("BOARDLIFT_CHROMIUM_HEADFUL");
    e.remove("BOARDLIFT_CHROMIUM_FLAGS");
    e.remove("BOARDLIFT_CHROMIUM_PIDFILE");  // it ends its Chromium itself
    p.setProcessEnvironment(e);
    p.start("node", {QString::fromStdString(kHarness.string()), "--user-data-dir",
                     QString::fromStdString(user_data().string()), "--profile-directory", "Default",
                     "--load-extension", QString::fromStdString(w->ext_dir), "--dev-mode", "on"});
    ASSERT_TRUE(p.waitForFinished(120000)) << "the harness did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");
    w->refresh_ext();
  }
  // The folder dialog put away with Escape, as the user presses it, before the wizard fills it.
  void escape_dialog(wizard::InstallWizard& iw) {
    const winutil::Hwnd dlg = winutil::find_chrome_dialog();
    ASSERT_NE(dlg, 0u) << "no folder dialog";
    testsupport::x::activate(dlg);
    std::printf("user: presses Escape in the folder dialog (wizard ticks %d, fills %d)\n", iw.ticks, iw.fills);
    testsupport::x::key(QStringLiteral("Escape"));
    ASSERT_TRUE(wait_until([] { return winutil::find_chrome_dialog() == 0; }, 3000)) << "Escape left the dialog";
  }

  // From now until `user` stops, every `ms` milliseconds: the user clicks Chromium's window when
  // the wizard's card asks for it.
  template <typename Wizard>
  void click_chromium_when_asked(QTimer& user, const QPointer<Wizard>& wiz, int ms = 1500) {
    QObject::connect(&user, &QTimer::timeout, [this, wiz] {
      state_of_card_owner = wiz ? wiz->state : QString();
      click_chromium_when_asked(wiz ? wiz->card.get() : nullptr);
    });
    user.start(ms);
  }

  // From now until `trace` stops: what the install wizard is doing, once a second, for the log.
  static void trace_install(QTimer& trace, const QPointer<wizard::InstallWizard>& wiz) {
    QObject::connect(&trace, &QTimer::timeout, [wiz] {
      if (wiz)
        std::printf("wizard: state %s ticks %d step %s auto %d stage %s fails %d fills %d filled %d\n",
                    wiz->state.toUtf8().constData(), wiz->ticks, wiz->step.toUtf8().constData(), int(wiz->auto_),
                    wiz->auto_stage.toUtf8().constData(), wiz->auto_fail, wiz->fills, int(wiz->filled));
      std::fflush(stdout);
    });
    trace.start(1000);
  }

  // Waits at most `ms` for the install to end. Where the wizard's own fills of the folder dialog
  // were all lost (a loaded desktop may be slow to bring the dialog in front) and its card asks
  // the user to fill it, the user presses "Paste the folder for me", as the card offers.
  bool wait_for_the_install(const QPointer<wizard::InstallWizard>& iw, const QSignalSpy& done, int ms) {
    int pastes = 0;
    QElapsedTimer since;
    return wait_until([&] {
      if (!done.isEmpty()) return true;
      if (iw && iw->step == "fill" && pastes < 3 && (!since.isValid() || since.elapsed() > 5000) &&
          winutil::find_chrome_dialog()) {
        ++pastes;
        since.start();
        click(*iw->card, "wiz_paste");
      }
      return false;
    }, ms);
  }

  // One install through the window's install action, automatic; finished(true) expected.
  void install_run(wizard::InstallWizard* iw);
  // The same, where the wizard's holes and clicks must fit Chromium's real controls: the user
  // touches nothing but says "I turned it on" once the page shows the switch on.
  void install_run_exact(wizard::InstallWizard* iw);
  // One removal: the user presses Remove on the helper's page and confirms; finished(true)
  // expected.
  void remove_run(wizard::RemoveWizard* rw);
  void install_from_window();
  // The install, with the wizard's own clicks, under an environment in which Chromium is Persian.
  void install_in_persian(const std::map<std::string, std::optional<std::string>>& language);

  // The folder dialog cancelled before its fill, and again after the fills were used up.
  void cancel_the_folder_dialog();
  // Chromium closed at the install's Developer mode and Load unpacked steps.
  void close_chromium_during_the_install();

  QString state_of_card_owner;
  std::unique_ptr<window_test::World> world;
  std::unique_ptr<testsupport::ScopedEnv> env;
  std::unique_ptr<app::Window> w;
  fs::path pidfile;
};

void WizardE2E::install_run(wizard::InstallWizard* iw) {
  ASSERT_NE(iw, nullptr);
  QPointer<wizard::InstallWizard> guard(iw);
  QSignalSpy done(iw, &wizard::InstallWizard::finished);
  QTimer trace;
  trace_install(trace, guard);
  // When the wizard asks for a click on Chromium (the window manager may leave a new window
  // behind), the user clicks it.
  QTimer user;
  click_chromium_when_asked(user, guard);
  ASSERT_TRUE(wait_until([&] { return guard && guard->state != "launch" && guard->state != "page"; }, 60000))
      << "Chromium's extensions page never came up; state " << (guard ? guard->state.toStdString() : "gone");
  std::optional<json> c;
  if (guard->state == "dev") {
    // The controls, as Chromium laid them out.
    ASSERT_TRUE(wait_until([&] { return (c = controls()) && c->contains("dev") && (*c)["dev"].is_array(); }, 20000))
        << "the extensions page's Developer mode switch was not found";
    const Box dev = *screen_box(*c, "dev");
    const bool dev_hits = report(*iw, "dev", dev);
    // Developer mode: the wizard clicks it on its first "dev" tick; when its point misses, the
    // user clicks the real switch.
    ASSERT_TRUE(wait_until(
        [&] { return !guard || guard->auto_stage == "dev" || guard->state != "dev" || !guard->auto_; }, 10000));
    wait_until([] { return false; }, 1000);
    std::optional<json> after = controls();
    if (!after || !after->value("dev_on", false)) {
      EXPECT_FALSE(dev_hits) << "the wizard's click lay on the switch but did not switch it";
      std::printf("offsets: the test clicks the real Developer mode switch\n");
      winutil::click_screen(dev.cx(), dev.cy());
    }
  }
  // Chromium writes its preferences lazily: once the switch shows on, the user may also say so
  // on the card when it asks.
  ASSERT_TRUE(wait_until([&] {
    if (!guard) return true;
    if (guard->step == "dev") press(*guard->card, "wiz_dev_btn");
    return guard->state != "dev";
  }, 30000));
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard->state, "load");
  // Load unpacked.
  ASSERT_TRUE(wait_until([&] { return (c = controls()) && c->contains("load") && (*c)["load"].is_array(); }, 20000))
      << "the Load unpacked button did not show";
  const Box load = *screen_box(*c, "load");
  const bool load_hits = report(*iw, "load", load);
  const bool auto_left = guard->auto_;
  if (auto_left) wait_until([&] { return !guard || guard->auto_stage == "load" || guard->state != "load"; }, 10000);
  if (!wait_until([&] { return !guard || guard->state != "load"; }, 2500)) {
    EXPECT_FALSE(auto_left && load_hits) << "the wizard's click lay on Load unpacked but opened no dialog";
    std::printf("offsets: the test clicks the real Load unpacked button\n");
    winutil::click_screen(load.cx(), load.cy());
  }
  ASSERT_TRUE(wait_until([&] { return !guard || guard->state != "load"; }, 20000)) << "no folder dialog";
  // The wizard fills the dialog; Chromium loads the folder and records it.
  ASSERT_TRUE(wait_for_the_install(guard, done, 120000))
      << "the install did not finish; state " << (guard ? guard->state.toStdString() : "gone");
  EXPECT_TRUE(done.at(0).at(0).toBool());
}

void WizardE2E::install_run_exact(wizard::InstallWizard* iw) {
  ASSERT_NE(iw, nullptr);
  QPointer<wizard::InstallWizard> guard(iw);
  QSignalSpy done(iw, &wizard::InstallWizard::finished);
  // While a step's card stands over Chromium, it never covers its own hole.
  int covered = 0, placed = 0;
  QTimer trace;
  QObject::connect(&trace, &QTimer::timeout, [&] {
    if (!guard) return;
    std::printf("wizard: state %s ticks %d step %s auto %d stage %s fails %d rtl %d\n", guard->state.toUtf8().constData(),
                guard->ticks, guard->step.toUtf8().constData(), int(guard->auto_), guard->auto_stage.toUtf8().constData(),
                guard->auto_fail, int(guard->chrome_rtl));
    std::fflush(stdout);
    if (guard->spot->isVisible() && guard->card->isVisible()) {
      const QRect hole = guard->spot->hole.translated(guard->spot->geometry().topLeft());
      ++placed;
      if (guard->card->frameGeometry().intersects(hole)) {
        ++covered;
        std::printf("card (%d,%d %dx%d) covers its hole (%d,%d %dx%d)\n", guard->card->x(), guard->card->y(),
                    guard->card->width(), guard->card->height(), hole.x(), hole.y(), hole.width(), hole.height());
      }
    }
  });
  trace.start(300);
  QTimer user;
  click_chromium_when_asked(user, guard);
  ASSERT_TRUE(wait_until([&] { return guard && guard->state != "launch" && guard->state != "page"; }, 60000))
      << "Chromium's extensions page never came up; state " << (guard ? guard->state.toStdString() : "gone");
  ASSERT_EQ(guard->state, "dev");
  std::optional<json> c;
  ASSERT_TRUE(wait_until([&] { return (c = controls()) && c->contains("dev") && (*c)["dev"].is_array(); }, 20000))
      << "the extensions page's Developer mode switch was not found";
  bool inside = false;
  EXPECT_TRUE(report(*iw, "dev", *screen_box(*c, "dev"), &inside)) << "the click misses Developer mode";
  EXPECT_TRUE(inside) << "Developer mode lies outside its hole";
  // The wizard's own click switches it on.
  ASSERT_TRUE(wait_until([&] { return (c = controls()) && c->value("dev_on", false); }, 15000))
      << "the wizard's click did not switch Developer mode on";
  // Chromium writes its preferences lazily; the user may say so when the card asks.
  ASSERT_TRUE(wait_until([&] {
    if (!guard) return true;
    if (guard->step == "dev" && guard->card->buttons.size() == 2) press(*guard->card, "wiz_dev_btn");
    return guard->state != "dev";
  }, 40000)) << "Developer mode was never seen in the profile";
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard->state, "load");
  ASSERT_TRUE(wait_until([&] { return (c = controls()) && c->contains("load") && (*c)["load"].is_array(); }, 20000))
      << "the Load unpacked button did not show";
  EXPECT_TRUE(report(*iw, "load", *screen_box(*c, "load"), &inside)) << "the click misses Load unpacked";
  EXPECT_TRUE(inside) << "Load unpacked lies outside its hole";
  ASSERT_TRUE(guard->auto_) << "the automatic path was given up";
  ASSERT_TRUE(wait_until([&] { return !guard || guard->state != "load"; }, 20000))
      << "the wizard's click did not open the folder dialog";
  ASSERT_TRUE(wait_for_the_install(guard, done, 120000))
      << "the install did not finish; state " << (guard ? guard->state.toStdString() : "gone");
  EXPECT_TRUE(done.at(0).at(0).toBool());
  EXPECT_EQ(covered, 0) << "of " << placed << " looks";
}

void WizardE2E::install_in_persian(const std::map<std::string, std::optional<std::string>>& language) {
  if (!fs::exists("/usr/lib/chromium/locales/fa.pak") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
    GTEST_SKIP() << "Chromium's Persian (chromium-l10n) is not installed";
  testsupport::ScopedEnv fa(language);
  install_from_window();
  auto* iw = qobject_cast<wizard::InstallWizard*>(w->wizard);
  install_run_exact(iw);
  EXPECT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");
}

void WizardE2E::remove_run(wizard::RemoveWizard* rw) {
  ASSERT_NE(rw, nullptr);
  QPointer<wizard::RemoveWizard> guard(rw);
  QSignalSpy done(rw, &wizard::RemoveWizard::finished);
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    state_of_card_owner = guard ? guard->state : QString();
    if (guard) std::printf("remove wizard: state %s ticks %d\n", guard->state.toUtf8().constData(), guard->ticks);
    std::fflush(stdout);
    click_chromium_when_asked(guard ? guard->card.get() : nullptr);
  });
  user.start(1500);
  ASSERT_TRUE(wait_until([&] { return !guard || guard->state == "guide"; }, 60000))
      << "the helper's page never came up; state " << (guard ? guard->state.toStdString() : "gone");
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard->card->body->text(), app::S("en", "rm_guide"));
  const std::string page = "chrome://extensions/?id=" + guard->ext_id.value_or("").toStdString();
  std::optional<json> c;
  ASSERT_TRUE(wait_until([&] { return (c = controls(page)) && (*c)["remove"].is_array(); }, 20000))
      << "no Remove extension button on " << page;
  // The user scrolls down to "Remove extension" (the page scrolls it into view here), clicks
  // it, then Remove in Chromium's question, its default button.
  {
    std::optional<int> port = wizard_x::DevTools::port_of(user_data());
    ASSERT_TRUE(port);
    wizard_x::DevTools(*port).eval(page, std::string(R"JS((() => {
      const deep = (root, sel) => {
        const f = root.querySelector(sel);
        if (f) return f;
        for (const e of root.querySelectorAll('*'))
          if (e.shadowRoot) { const r = deep(e.shadowRoot, sel); if (r) return r; }
        return null;
      };
      const el = deep(document, '#remove-extension');
      if (el) el.scrollIntoView({block: 'center'});
      return !!el;
    })())JS"));
    wait_until([] { return false; }, 800);
    ASSERT_TRUE(wait_until([&] { return (c = controls(page)) && (*c)["remove"].is_array(); }, 5000));
  }
  const Box remove = *screen_box(*c, "remove");
  winutil::click_screen(remove.cx(), remove.cy());
  winutil::Hwnd question = 0;
  wait_until([&] { return (question = winutil::find_chrome_dialog()) != 0; }, 5000);
  std::printf("user: Chromium's removal question %s\n", question ? "is open" : "did not show");
  if (question) winutil::bring_to_front(question);
  winutil::_send({winutil::_key(winutil::VK_RETURN), winutil::_key(winutil::VK_RETURN, 0, winutil::KEYEVENTF_KEYUP)});
  // Chromium writes its profile files some seconds after a change.
  if (!wait_until([&] { return !done.isEmpty() || (guard && !guard->timer->isActive()); }, 30000)) {
    // The question did not take the key: the removal is made through the page's own call,
    // without a question, as its Remove button would.
    std::printf("user: removing through the page, the question did not take Enter\n");
    if (question && winutil::user32.IsWindow(question)) winutil::_send({winutil::_key(0x1B), winutil::_key(0x1B, 0, winutil::KEYEVENTF_KEYUP)});
    std::optional<int> port = wizard_x::DevTools::port_of(user_data());
    ASSERT_TRUE(port);
    const std::optional<json> r = wizard_x::DevTools(*port).eval(
        page,
        "Promise.race([new Promise(r => chrome.management.uninstall('" + guard->ext_id.value_or("").toStdString() +
            "', {showConfirmDialog: false}, () => r(chrome.runtime.lastError ? chrome.runtime.lastError.message : "
            "'removed'))), new Promise(r => setTimeout(() => r('no answer'), 5000))])");
    std::printf("user: the page's removal: %s\n", r ? r->dump().c_str() : "failed");
  }
  ASSERT_TRUE(wait_until([&] { return !done.isEmpty(); }, 30000)) << "the removal was not seen";
  EXPECT_TRUE(done.at(0).at(0).toBool());
}

// Install from the window's install action.
void WizardE2E::install_from_window() {
  Answerer answers({2});
  w->b_install->click();
  ASSERT_EQ(answers.seen().size(), 1u);
}

TEST_F(WizardE2E, InstallFromTheWindowsAction) {
  install_from_window();
  install_run(qobject_cast<wizard::InstallWizard*>(w->wizard));
  EXPECT_EQ(w->wizard, nullptr);
  EXPECT_EQ(w->l_ext->text(), app::S("en", "ext_ok")) << "the window's status after the install";
  EXPECT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");
}

// Chromium showing its bookmarks bar on every page, as Debian's does by default (its initial
// preferences) and as a user may choose: the page starts lower on the screen.
TEST_F(WizardE2E, InstallWithTheBookmarksBarShown) {
  testsupport::write_file(user_data() / "Default/Preferences",
                          json{{"bookmark_bar", {{"show_on_all_tabs", true}}}}.dump());
  install_from_window();
  install_run_exact(qobject_cast<wizard::InstallWizard*>(w->wizard));
  EXPECT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");
}

// The manual path with the bookmarks bar shown: each step's hole lights the real control and
// the card leaves it clear, the user's clicks through the hole work, and "I turned it on" is
// believed only once Chromium's files show the switch on.
TEST_F(WizardE2E, ManualInstallWithTheBookmarksBarShown) {
  testsupport::write_file(user_data() / "Default/Preferences",
                          json{{"bookmark_bar", {{"show_on_all_tabs", true}}}}.dump());
  {
    Answerer answers({1});
    w->b_install->click();
    ASSERT_EQ(answers.seen().size(), 1u);
  }
  QPointer<wizard::InstallWizard> iw(qobject_cast<wizard::InstallWizard*>(w->wizard));
  ASSERT_TRUE(iw);
  ASSERT_FALSE(iw->auto_);
  QSignalSpy done(iw.data(), &wizard::InstallWizard::finished);
  QTimer user;
  click_chromium_when_asked(user, iw);
  // The lit hole and the card on the screen, against a control's box (ratio 1 here).
  const auto check_step = [&](const char* which, const char* name, Box& real) {
    std::optional<json> c;
    ASSERT_TRUE(wait_until([&] { return (c = controls()) && (*c)[name].is_array(); }, 20000)) << name;
    real = *screen_box(*c, name);
    ASSERT_TRUE(wait_until([&] { return iw && iw->step == which && iw->spot->isVisible(); }, 5000)) << which;
    const QRect hole = iw->spot->hole.translated(iw->spot->geometry().topLeft());
    const QRect control(int(std::floor(real.left)), int(std::floor(real.top)),
                        int(std::ceil(real.right)) - int(std::floor(real.left)),
                        int(std::ceil(real.bottom)) - int(std::floor(real.top)));
    std::printf("manual %s: hole (%d,%d %dx%d) control (%d,%d %dx%d) card (%d,%d %dx%d)\n", which, hole.x(), hole.y(),
                hole.width(), hole.height(), control.x(), control.y(), control.width(), control.height(), iw->card->x(),
                iw->card->y(), iw->card->width(), iw->card->height());
    EXPECT_TRUE(hole.contains(control)) << which << ": the lit hole misses the control";
    EXPECT_FALSE(iw->card->frameGeometry().intersects(hole)) << which << ": the card covers its hole";
  };
  ASSERT_TRUE(wait_until([&] { return iw && iw->state == "dev" && iw->step == "dev"; }, 60000))
      << "no Developer mode card; state " << (iw ? iw->state.toStdString() : "gone");
  Box dev, load;
  check_step("dev", "dev", dev);
  if (HasFatalFailure()) return;
  // "I turned it on" without touching the switch: the wizard looks, then says it is still off.
  EXPECT_EQ(iw->card->body->text(), app::S("en", "wiz_dev"));
  press(*iw->card, "wiz_dev_btn");
  ASSERT_TRUE(wait_until([&] { return iw && iw->card->body->text() == app::S("en", "wiz_dev_wait"); }, 3000));
  ASSERT_TRUE(wait_until([&] { return iw && iw->card->body->text() == app::S("en", "wiz_dev_still_off"); }, 25000))
      << "the wizard did not say Developer mode is still off";
  EXPECT_EQ(iw->state, "dev");
  // Now the user clicks the switch through the hole and says so again.
  winutil::click_screen(dev.cx(), dev.cy());
  ASSERT_TRUE(wait_until([&] {
    std::optional<json> c = controls();
    return c && c->value("dev_on", false);
  }, 5000)) << "the click through the hole did not reach the switch";
  press(*iw->card, "wiz_dev_btn");
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state != "dev"; }, 30000)) << "Developer mode never seen";
  ASSERT_TRUE(iw);
  EXPECT_EQ(iw->state, "load");
  check_step("load", "load", load);
  if (HasFatalFailure()) return;
  winutil::click_screen(load.cx(), load.cy());
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state != "load"; }, 20000)) << "no folder dialog";
  ASSERT_TRUE(wait_for_the_install(iw, done, 120000))
      << "the install did not finish; state " << (iw ? iw->state.toStdString() : "gone");
  EXPECT_TRUE(done.at(0).at(0).toBool());
}

// Chromium in Persian: its extensions page mirrored, its window title Persian.
TEST_F(WizardE2E, InstallInAPersianChromium) {
  install_in_persian({{"LANGUAGE", "fa"}});
}

// Chromium reads on past a C locale and takes Persian; GTK, and so its folder dialog, keeps to
// gettext: LANGUAGE without a locale, or a C.UTF-8 locale alone, leaves the dialog English and
// left to right under a mirrored page.
TEST_F(WizardE2E, InstallInAPersianChromiumWithoutALocale) {
  install_in_persian({{"LANGUAGE", "fa"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}});
}

TEST_F(WizardE2E, InstallInAPersianChromiumUnderLcAllC) {
  install_in_persian(
      {{"LANGUAGE", std::nullopt}, {"LC_ALL", "C.UTF-8"}, {"LC_MESSAGES", std::nullopt}, {"LANG", "fa_IR.UTF-8"}});
}

TEST_F(WizardE2E, ReinstallThenRemove) {
  install_from_window();
  install_run(qobject_cast<wizard::InstallWizard*>(w->wizard));
  ASSERT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");

  // Reinstall: a removal, then 300 ms later the install in the mode chosen.
  {
    Answerer answers({2});
    w->b_reinstall->click();
    ASSERT_EQ(answers.seen().size(), 1u);
  }
  remove_run(qobject_cast<wizard::RemoveWizard*>(w->wizard));
  ASSERT_TRUE(wait_until([&] { return qobject_cast<wizard::InstallWizard*>(w->wizard) != nullptr; }, 3000))
      << "no install after the removal";
  EXPECT_TRUE(qobject_cast<wizard::InstallWizard*>(w->wizard)->auto_);
  install_run(qobject_cast<wizard::InstallWizard*>(w->wizard));
  EXPECT_EQ(w->l_ext->text(), app::S("en", "ext_ok")) << "the window's status after the reinstall";

  // Remove, from the window's remove action.
  {
    Answerer answers({1});
    w->b_remove->click();
    ASSERT_EQ(answers.seen().size(), 1u);
  }
  remove_run(qobject_cast<wizard::RemoveWizard*>(w->wizard));
  EXPECT_EQ(w->wizard, nullptr);
  EXPECT_EQ(w->l_ext->text(), app::S("en", "ext_none")) << "the window's status after the removal";
  EXPECT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "none");
}

// Load unpacked pressed by the wizard; the user puts the folder dialog away with Escape before
// the wizard fills it: within two ticks the Load unpacked step is back, its button lit; the user
// presses it, the wizard's fills are used up, the user cancels again and presses "Paste the
// folder for me", which brings the Load unpacked step at once; the third dialog is filled and the
// install finishes.
void WizardE2E::cancel_the_folder_dialog() {
  testsupport::write_file(user_data() / "Default/Preferences",
                          json{{"bookmark_bar", {{"show_on_all_tabs", true}}},
                               {"extensions", {{"ui", {{"developer_mode", true}}}}}}
                              .dump());
  install_from_window();
  QPointer<wizard::InstallWizard> iw(qobject_cast<wizard::InstallWizard*>(w->wizard));
  ASSERT_TRUE(iw);
  QSignalSpy done(iw.data(), &wizard::InstallWizard::finished);
  QTimer user;
  click_chromium_when_asked(user, iw);
  ASSERT_TRUE(wait_until([&] { return iw && iw->state == "load"; }, 60000))
      << "no Load unpacked step; state " << (iw ? iw->state.toStdString() : "gone");
  std::optional<json> c;
  ASSERT_TRUE(wait_until([&] { return (c = controls()) && (*c)["load"].is_array(); }, 20000));
  const Box load = *screen_box(*c, "load");
  // The wizard presses Load unpacked; where its click misses, the user does.
  if (!wait_until([&] { return !iw || iw->state != "load"; }, 6000)) {
    std::printf("offsets: the test clicks the real Load unpacked button\n");
    winutil::click_screen(load.cx(), load.cy());
  }
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state == "dialog"; }, 10000)) << "no folder dialog";
  ASSERT_TRUE(iw);
  ASSERT_TRUE(wait_until([] { return winutil::find_chrome_dialog() != 0; }, 3000));
  escape_dialog(*iw);
  if (HasFatalFailure()) return;
  ASSERT_EQ(iw->fills, 0) << "the wizard filled the dialog before Escape reached it";
  // Gone unfilled: Load unpacked again, lit, within two ticks (and a tick's own time).
  EXPECT_TRUE(wait_until([&] { return iw && iw->state == "load" && iw->step == "load"; }, 2 * 450 + 600))
      << "the card still says: " << (iw ? iw->card->body->text().toStdString() : "(ended)");
  ASSERT_TRUE(wait_until([&] { return iw && iw->state == "load" && iw->step == "load"; }, 5000));
  EXPECT_EQ(iw->card->body->text(), app::S(w->lang, "wiz_load"));
  Box real;
  expect_lit(*iw, "load", "load", &real);
  if (HasFatalFailure()) return;
  // The user presses it through the hole; the wizard's fills are used up this time.
  winutil::click_screen(real.cx(), real.cy());
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state == "dialog"; }, 10000)) << "the click opened no dialog";
  ASSERT_TRUE(iw);
  iw->fills = wizard::kMaxFills;
  ASSERT_TRUE(wait_until([&] { return iw && iw->step == "fill"; }, 5000)) << "no manual fill card";
  escape_dialog(*iw);
  if (HasFatalFailure()) return;
  click(*iw->card, "wiz_paste");
  EXPECT_TRUE(wait_until([&] { return iw && iw->state == "load" && iw->step == "load"; }, 5000))
      << "Paste the folder for me did nothing: " << (iw ? iw->card->body->text().toStdString() : "(ended)");
  ASSERT_TRUE(wait_until([&] { return iw && iw->state == "load"; }, 3000));
  EXPECT_EQ(iw->card->body->text(), app::S(w->lang, "wiz_load"));
  expect_lit(*iw, "load", "load", &real);
  if (HasFatalFailure()) return;
  // Pressed once more: the wizard fills the dialog and Chromium loads the folder.
  QTimer trace;
  trace_install(trace, iw);
  winutil::click_screen(real.cx(), real.cy());
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state == "dialog"; }, 10000)) << "the click opened no dialog";
  ASSERT_TRUE(wait_for_the_install(iw, done, 60000))
      << "the install did not finish; state " << (iw ? iw->state.toStdString() : "gone");
  EXPECT_TRUE(done.at(0).at(0).toBool());
  EXPECT_EQ(browsers::extension_state("chrome", "Default", w->ext_dir), "enabled");
}

TEST_F(WizardE2E, TheFolderDialogCancelledUnfilledGoesBackToLoadUnpackedWithTheBookmarksBarShown) {
  cancel_the_folder_dialog();
}

TEST_F(WizardE2E, TheFolderDialogCancelledUnfilledInAPersianChromium) {
  if (!fs::exists("/usr/lib/chromium/locales/fa.pak") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
    GTEST_SKIP() << "Chromium's Persian (chromium-l10n) is not installed";
  testsupport::ScopedEnv fa(std::map<std::string, std::optional<std::string>>{{"LANGUAGE", "fa"}});
  cancel_the_folder_dialog();
}

// The manual install; the user closes Chromium at the Developer mode step: the card says Chrome
// is not running; Try again (a real click) starts it and the step comes back lit. The user
// switches Developer mode on and closes Chromium again at Load unpacked: Try again brings Load
// unpacked back, not Developer mode, and the install finishes.
void WizardE2E::close_chromium_during_the_install() {
  {
    Answerer answers({1});
    w->b_install->click();
    ASSERT_EQ(answers.seen().size(), 1u);
  }
  QPointer<wizard::InstallWizard> iw(qobject_cast<wizard::InstallWizard*>(w->wizard));
  ASSERT_TRUE(iw);
  QSignalSpy done(iw.data(), &wizard::InstallWizard::finished);
  bool dev_card_after_load = false;
  bool seen_load = false;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!iw) return;
    state_of_card_owner = iw->state;
    if (iw->step == "load") seen_load = true;
    if (seen_load && iw->step == "dev") dev_card_after_load = true;
    click_chromium_when_asked(iw->card.get());
  });
  user.start(300);
  ASSERT_TRUE(wait_until([&] { return iw && iw->state == "dev" && iw->step == "dev"; }, 60000))
      << "no Developer mode card; state " << (iw ? iw->state.toStdString() : "gone");
  close_chromium();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state == "gone"; }, 15000))
      << "Chromium closed at Developer mode: state " << (iw ? iw->state.toStdString() : "ended");
  ASSERT_TRUE(iw) << "the wizard ended when Chromium closed at Developer mode";
  ASSERT_EQ(iw->state, "gone");
  expect_gone_card(*iw);
  EXPECT_FALSE(iw->spot->isVisible());
  EXPECT_TRUE(done.isEmpty()) << "the wizard ended";
  EXPECT_EQ(w->wizard, iw.data());
  click(*iw->card, "wiz_retry");
  ASSERT_TRUE(wait_until([&] { return !iw || (iw->state == "dev" && iw->step == "dev"); }, 60000))
      << "Try again did not bring Developer mode back; state " << (iw ? iw->state.toStdString() : "ended");
  ASSERT_TRUE(iw);
  Box dev;
  expect_lit(*iw, "dev", "dev", &dev);
  if (HasFatalFailure()) return;
  winutil::click_screen(dev.cx(), dev.cy());
  ASSERT_TRUE(wait_until([&] {
    std::optional<json> c = controls();
    return c && c->value("dev_on", false);
  }, 5000)) << "the click through the hole did not reach the switch";
  ASSERT_TRUE(wait_until([&] {
    if (!iw) return true;
    if (iw->step == "dev" && iw->card->buttons.size() == 2) press(*iw->card, "wiz_dev_btn");
    return iw->state != "dev";
  }, 40000)) << "Developer mode never seen";
  ASSERT_TRUE(wait_until([&] { return !iw || iw->step == "load"; }, 10000));
  ASSERT_TRUE(iw);
  close_chromium();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return !iw || iw->state == "gone"; }, 15000))
      << "Chromium closed at Load unpacked: state " << (iw ? iw->state.toStdString() : "ended");
  ASSERT_TRUE(iw) << "the wizard ended when Chromium closed at Load unpacked";
  ASSERT_EQ(iw->state, "gone");
  expect_gone_card(*iw);
  click(*iw->card, "wiz_retry");
  ASSERT_TRUE(wait_until([&] { return !iw || (iw->state == "load" && iw->step == "load"); }, 60000))
      << "Try again did not bring Load unpacked back; state " << (iw ? iw->state.toStdString() : "ended");
  ASSERT_TRUE(iw);
  EXPECT_FALSE(dev_card_after_load) << "Developer mode was asked for again";
  Box load;
  expect_lit(*iw, "load", "load", &load);
  if (HasFatalFailure()) return;
  winutil::click_screen(load.cx(), load.cy());
  ASSERT_TRUE(wait_for_the_install(iw, done, 90000))
      << "the install did not finish; state " << (iw ? iw->state.toStdString() : "gone");
  EXPECT_TRUE(done.at(0).at(0).toBool());
}

TEST_F(WizardE2E, ChromiumClosedAtTheInstallsStepsIsSaidToBeGoneAndTheInstallGoesOn) {
  close_chromium_during_the_install();
}

TEST_F(WizardE2E, ChromiumClosedAtTheInstallsStepsWithTheBookmarksBarShown) {
  testsupport::write_file(user_data() / "Default/Preferences",
                          json{{"bookmark_bar", {{"show_on_all_tabs", true}}}}.dump());
  close_chromium_during_the_install();
}

// The remove wizard; the user closes Chromium while its page loads and again at the guide step:
// each time the card says Chrome is not running, Try again opens the helper's page once more,
// and the removal made then ends the run.
TEST_F(WizardE2E, ChromiumClosedAtTheRemoveWizardsStepsIsSaidToBeGoneAndTheRemovalGoesOn) {
  load_helper();
  if (HasFatalFailure()) return;
  {
    Answerer answers({1});
    w->b_remove->click();
    ASSERT_EQ(answers.seen().size(), 1u);
  }
  QPointer<wizard::RemoveWizard> rw(qobject_cast<wizard::RemoveWizard*>(w->wizard));
  ASSERT_TRUE(rw);
  QSignalSpy done(rw.data(), &wizard::RemoveWizard::finished);
  QTimer user;
  click_chromium_when_asked(user, rw);
  for (const char* step : {"page", "guide"}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(wait_until([&] { return !rw || rw->state == step; }, 60000))
        << "never at " << step << "; state " << (rw ? rw->state.toStdString() : "ended");
    ASSERT_TRUE(rw);
    std::printf("remove wizard: Chromium closed at %s\n", rw->state.toUtf8().constData());
    close_chromium();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return !rw || rw->state == "gone"; }, 15000))
        << "Chromium closed at " << step << ": state " << (rw ? rw->state.toStdString() : "ended");
    ASSERT_TRUE(rw) << "the wizard ended when Chromium closed at " << step;
    ASSERT_EQ(rw->state, "gone");
    expect_gone_card(*rw);
    EXPECT_TRUE(done.isEmpty()) << "the wizard ended";
    click(*rw->card, "wiz_retry");
    ASSERT_TRUE(wait_until([&] { return !rw || rw->state == "launch"; }, 5000)) << "Try again did nothing";
    ASSERT_TRUE(rw);
  }
  remove_run(rw.data());
}

}  // namespace
