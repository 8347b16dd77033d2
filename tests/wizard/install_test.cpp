// The install wizard's state machine against the fake desktop and a scripted Chrome.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "browsers/browsers.h"
#include "platform/desktop.h"
#include "spotlight/spotlight.h"
#include "support/qt_print.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

using wizard::InstallWizard;

class Install : public WizardTest {
 public:
  std::unique_ptr<InstallWizard> make(bool auto_mode = true) {
    auto w = std::make_unique<InstallWizard>("Default", QString::fromStdString(ext_dir), tr_keys, false, nullptr,
                                             auto_mode);
    spy = std::make_unique<QSignalSpy>(w.get(), &InstallWizard::finished);
    return w;
  }
  // Ticks until the state is `state` (at most `max` ticks); the number of ticks it took.
  int tick_until(InstallWizard& w, const QString& state, int max = 60) {
    for (int i = 1; i <= max; ++i) {
      w.tick();
      if (w.state == state) return i;
    }
    ADD_FAILURE() << "never reached " << state.toStdString() << ", still " << w.state.toStdString();
    return -1;
  }
  // A started wizard in "dev", Chrome in front and adopted.
  std::unique_ptr<InstallWizard> in_dev(bool auto_mode = true) {
    auto w = make(auto_mode);
    chrome_appears();
    w->start();
    tick_until(*w, "page");
    tick_until(*w, "dev");
    return w;
  }
  QString title(const InstallWizard& w) const { return w.card->title->text(); }
  QString body(const InstallWizard& w) const { return w.card->body->text(); }
  std::unique_ptr<QSignalSpy> spy;
};

TEST_F(Install, ConstructionShowsAndTouchesNothing) {
  auto w = make();
  EXPECT_FALSE(w->card->isVisible());
  EXPECT_FALSE(w->spot->isVisible());
  EXPECT_FALSE(w->timer->isActive());
  EXPECT_EQ(w->state, "launch");
  EXPECT_TRUE(w->auto_);
  EXPECT_TRUE(d.log().empty());
  EXPECT_FALSE(fs::exists(tmp / "started"));
}

TEST_F(Install, StartOpensChromeOnABlankPageAndTheOpeningCardOnTheScreensCentre) {
  auto w = make();
  w->start();
  // The browser is started detached: wait for its mark.
  for (int i = 0; i < 100 && testsupport::read_file(tmp / "started").empty(); ++i) QTest::qWait(20);
  EXPECT_EQ(testsupport::read_file(tmp / "started"), "--profile-directory=Default about:blank\n");
  EXPECT_TRUE(w->timer->isActive());
  EXPECT_EQ(w->timer->interval(), 450);
  EXPECT_TRUE(w->card->isVisible());
  EXPECT_FALSE(w->spot->isVisible());
  EXPECT_EQ(title(*w), "[wiz_open_title]");
  EXPECT_EQ(buttons(*w->card), std::vector<QString>{"[wiz_cancel]"});
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w->card->pos(), screen.center() - QPoint(220, 100));
}

TEST_F(Install, ChromeThatCannotStartEndsTheRunBeforeStartReturns) {
  fs::remove(tmp / "bin/chromium");
  auto w = make();
  w->start();
  ASSERT_EQ(spy->count(), 1);
  EXPECT_FALSE(spy->at(0).at(0).toBool());
  EXPECT_FALSE(w->timer->isActive());
  EXPECT_FALSE(w->card->isVisible());
}

TEST_F(Install, TheWholeAutomaticRun) {
  // Chrome as it behaves: the switch's click turns Developer mode on, the button's click opens
  // the folder dialog, and the dialog's OK loads the folder it was given.
  d.on_click = [this](ScreenPoint p) {
    if (p == ScreenPoint{1894, 107}) write_profile(Helper::none, true);
    if (p == ScreenPoint{85, 163}) open_dialog();
  };
  auto w = make();
  chrome_appears();
  w->start();
  // Nothing before the 4th tick; then the window is adopted, maximised and the page typed.
  for (int i = 0; i < 3; ++i) w->tick();
  EXPECT_TRUE(d.send_input_calls().empty());
  w->tick();
  EXPECT_EQ(w->state, "page");
  EXPECT_EQ(w->hwnd, chrome);
  EXPECT_EQ(d.typed(), u"chrome://extensions");
  EXPECT_FALSE(d.calls("ShowWindow").empty());
  EXPECT_EQ(tick_until(*w, "dev"), 6);
  EXPECT_TRUE(w->step.isEmpty());
  // The first "dev" tick clicks the switch, the next one sees Developer mode on.
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_auto_title]");
  EXPECT_EQ(w->card->pos(), QPoint(739, 414));
  EXPECT_EQ(d.clicks(), (std::vector<ScreenPoint>{{1894, 107}}));
  EXPECT_EQ(w->auto_stage, "dev");
  w->tick();
  EXPECT_EQ(w->state, "load");
  EXPECT_TRUE(w->auto_stage.isEmpty());
  // Load unpacked is clicked on the 3rd "load" tick; the dialog is found on the next one.
  w->tick();
  w->tick();
  EXPECT_EQ(d.clicks().size(), 1u);
  w->tick();
  EXPECT_EQ(d.clicks().back(), (ScreenPoint{85, 163}));
  w->tick();
  EXPECT_EQ(w->state, "dialog");
  EXPECT_EQ(body(*w), "[wiz_fill]");
  EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_paste]", "[wiz_cancel]"}));
  EXPECT_FALSE(w->spot->isVisible());
  // Filled on the 2nd tick after it was found, not before.
  w->tick();
  EXPECT_FALSE(w->filled);
  w->tick();
  EXPECT_TRUE(w->filled);
  EXPECT_FALSE(d.exists(dialog));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(ext_dir));
  const auto sets = d.calls("SendMessageW");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].text, QString::fromStdString(ext_dir).toStdU16String());
  w->tick();
  EXPECT_EQ(w->state, "verify");
  // Chrome records the helper; the next tick ends with the success card on Chrome's window.
  write_profile(Helper::enabled, true);
  w->tick();
  EXPECT_FALSE(w->timer->isActive());
  EXPECT_EQ(title(*w), "[wiz_done_title]");
  EXPECT_EQ(w->card->pos(), QPoint(739, 361));
  EXPECT_EQ(spy->count(), 0);
  press(*w->card, "[wiz_close]");
  ASSERT_EQ(spy->count(), 1);
  EXPECT_TRUE(spy->at(0).at(0).toBool());
  w->close_ok();  // the 4000 ms single shot, later
  EXPECT_EQ(spy->count(), 1);
}

TEST_F(Install, TheSuccessCardClosesByItselfAfterFourSeconds) {
  auto w = in_dev();
  write_profile(Helper::enabled);
  w->tick();
  EXPECT_EQ(spy->count(), 0);
  EXPECT_TRUE(spy->wait(5000));
  EXPECT_TRUE(spy->at(0).at(0).toBool());
  EXPECT_FALSE(w->card->isVisible());
}

TEST_F(Install, LaunchWaitsForChromeAndAsksForAClickFromThe25thTick) {
  auto w = make();
  chrome_appears(false);  // behind the others
  w->start();
  for (int i = 1; i <= 24; ++i) w->tick();
  EXPECT_EQ(body(*w), "[wiz_open]");
  const QPoint where = w->card->pos();
  w->tick();
  EXPECT_EQ(body(*w), "[wiz_click_chrome]");
  EXPECT_EQ(title(*w), "[wiz_open_title]");
  EXPECT_EQ(w->card->pos(), where);
  // Another program in front is not Chrome.
  other_in_front();
  w->tick();
  EXPECT_EQ(w->state, "launch");
  // Chrome in front late: adopted at once, since more than 4 ticks have passed.
  d.set_foreground(chrome);
  w->tick();
  EXPECT_EQ(w->state, "page");
}

// Where Chrome's windows cannot be seen, or Chrome runs nowhere, the wizard does not wait for a
// Chrome window in front: the user gets every step on the card, or is told that Chrome is not
// running; and the profile's files end the run in every state.
TEST_F(Install, AChromeThatCannotBeSeenOrHasEndedLeadsOn) {
  const std::unique_ptr<platform::Desktop> none = platform::null_desktop();
  struct Case {
    const char* name;
    bool null_desktop;
    bool runs;
    int ticks;      // the tick on which the card changes
    QString state;  // and the state then
  };
  const std::vector<Case> cases = {
      {"no X11: nothing can be seen", true, true, 1, "manual"},
      {"Chrome runs, no window of it anywhere", false, true, 25, "manual"},
      {"Chrome ended at once", false, false, 12, "gone"},
      {"no X11 and Chrome ended", true, false, 1, "manual"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winutil::use_desktop(c.null_desktop ? none.get() : &d);
    chrome_runs(c.runs);
    write_profile(Helper::none);
    auto w = make();
    w->start();
    for (int i = 1; i < c.ticks; ++i) w->tick();
    EXPECT_EQ(w->state, "launch");
    w->tick();
    EXPECT_EQ(w->state, c.state);
    if (c.state == "manual") {
      EXPECT_EQ(title(*w), "[wiz_manual_title]");
      EXPECT_EQ(body(*w), "[wiz_manual]");
      EXPECT_EQ(buttons(*w->card), std::vector<QString>{"[wiz_cancel]"});
      EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(ext_dir));
      // A Chrome that has ended comes to light on the manual path too.
      if (!c.runs) {
        for (int i = c.ticks; i < wizard::kGoneTicks - 1; ++i) w->tick();
        EXPECT_EQ(w->state, "manual");
        w->tick();
        EXPECT_EQ(w->state, "gone");
      }
    }
    if (w->state == "gone") {
      EXPECT_EQ(title(*w), "[wiz_gone_title]");
      EXPECT_EQ(body(*w), "[wiz_gone]");
      EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_retry]", "[wiz_cancel]"}));
      // Try again starts Chrome once more and waits for it afresh.
      fs::remove(tmp / "started");
      press(*w->card, "[wiz_retry]");
      EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "started"); }, 5000)) << "Try again started no Chrome";
      EXPECT_EQ(w->state, "launch");
      EXPECT_EQ(w->ticks, 0);
      EXPECT_EQ(body(*w), "[wiz_open]");
      for (int i = 1; i < wizard::kGoneTicks; ++i) w->tick();
      EXPECT_EQ(w->state, c.null_desktop ? "manual" : "launch");
      // Chrome started by the user: the wizard goes on by itself.
      w->tick();
      ASSERT_EQ(w->state, "gone");
      chrome_runs(true);
      w->tick();
      EXPECT_EQ(w->state, "launch");
    }
    // The helper loaded by hand ends the run, whatever the state.
    EXPECT_EQ(spy->count(), 0);
    write_profile(Helper::enabled);
    w->tick();
    EXPECT_EQ(title(*w), "[wiz_done_title]");
    press(*w->card, "[wiz_close]");
    ASSERT_EQ(spy->count(), 1);
    EXPECT_TRUE(spy->at(0).at(0).toBool());
  }
  winutil::use_desktop(&d);
}

// A Chrome whose process ended at once on a failure: the card says that it could not start, with
// the line it printed as the reason (plain text), not only that it is not running. Once with a
// stand-in that prints one line and fails, once with real Chromium run as root, which refuses
// to start without a sandbox flag (the wizard adds none).
TEST_F(Install, AChromeThatCannotStartIsToldByWhatItSaid) {
  struct Case {
    const char* name;
    std::string script;
    QString reason;  // empty: only checked to name the sandbox flag
  };
  std::vector<Case> cases = {
      {"stand-in", "echo 'Missing X server <or> $DISPLAY' >&2\nexit 1\n", "Missing X server &lt;or&gt; $DISPLAY"}};
  if (::getuid() == 0 && fs::exists("/usr/lib/chromium/chromium"))
    cases.push_back({"real Chromium as root", "exec /usr/lib/chromium/chromium \"$@\"\n", ""});
  const auto text = [](const QString& k) {
    return k == QLatin1String("wiz_nostart") ? QStringLiteral("said: {reason}") : tr_keys(k);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::write_script(tmp / "bin/chromium", c.script);
    chrome_runs(false);
    InstallWizard w("Default", QString::fromStdString(ext_dir), text, false);
    w.start();
    ASSERT_TRUE(w.launched);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browsers::start_failure(*w.launched).has_value(); }, 30000));
    for (int i = 0; i < wizard::kGoneTicks && w.state != "gone"; ++i) w.tick();
    ASSERT_EQ(w.state, "gone");
    EXPECT_EQ(title(w), "[wiz_nostart_title]");
    const QString body = this->body(w);
    ASSERT_TRUE(body.startsWith("said: ")) << body.toStdString();
    if (!c.reason.isEmpty()) EXPECT_EQ(body, "said: " + c.reason);
    else EXPECT_TRUE(body.contains("--no-sandbox")) << body.toStdString();
    EXPECT_EQ(buttons(*w.card), (std::vector<QString>{"[wiz_retry]", "[wiz_cancel]"}));
    // A Chrome that closed after it ran is told as before.
    testsupport::write_script(tmp / "bin/chromium", "exit 0\n");
    press(*w.card, "[wiz_retry]");
    ASSERT_EQ(w.state, "launch");
    QTest::qWait(300);
    for (int i = 0; i < wizard::kGoneTicks && w.state != "gone"; ++i) w.tick();
    ASSERT_EQ(w.state, "gone");
    EXPECT_EQ(title(w), "[wiz_gone_title]");
    EXPECT_EQ(this->body(w), "[wiz_gone]");
    w.cancel();
  }
}

// On the manual path a helper loaded but switched off gets its card, and the manual card comes
// back when it is gone again.
TEST_F(Install, TheManualPathShowsTheSwitchedOffCard) {
  const std::unique_ptr<platform::Desktop> none = platform::null_desktop();
  winutil::use_desktop(none.get());
  auto w = make();
  w->start();
  w->tick();
  ASSERT_EQ(w->state, "manual");
  write_profile(Helper::disabled);
  w->tick();
  EXPECT_EQ(body(*w), "[wiz_off]");
  EXPECT_EQ(w->state, "manual");
  write_profile(Helper::none);
  w->tick();
  EXPECT_EQ(body(*w), "[wiz_manual]");
  winutil::use_desktop(&d);
}

// Chrome closed at any later step ends nothing: the next tick says Chrome is not running, Try
// again starts it, and the run goes on from the step the profile shows (Developer mode already
// on: Load unpacked).
TEST_F(Install, ChromeClosedAtAnyStepIsSaidToBeGoneAndTheRunGoesOnOnceItIsBack) {
  struct Case {
    const char* name;
    bool auto_mode;
    bool dev_on;
    std::function<void(Install&, InstallWizard&)> reach;
    QString state;  // the state Chrome is closed in
    QString again;  // the step the run goes on from
  };
  const auto to_page = [](Install& t, InstallWizard& w) { t.tick_until(w, "page"); };
  const auto to_dev = [](Install& t, InstallWizard& w) {
    t.tick_until(w, "dev");
    w.tick();
  };
  const auto to_dialog = [](Install& t, InstallWizard& w) {
    t.tick_until(w, "load");
    t.open_dialog(false);
    t.tick_until(w, "dialog");
    for (int i = 0; i < 3; ++i) w.tick();
  };
  const std::vector<Case> cases = {
      {"page", true, false, to_page, "page", "dev"},
      {"Developer mode, manual", false, false, to_dev, "dev", "dev"},
      {"Developer mode, clicked for the user", true, false, to_dev, "dev", "dev"},
      {"Load unpacked", false, true, [](Install& t, InstallWizard& w) { t.tick_until(w, "load"); w.tick(); }, "load",
       "load"},
      {"the folder dialog", true, true, to_dialog, "dialog", "load"},
      {"verify", false, true,
       [](Install& t, InstallWizard& w) {
         t.tick_until(w, "load");
         t.open_dialog();
         t.tick_until(w, "verify");
       },
       "verify", "load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Hwnd h : {dialog, chrome})
      if (h && d.exists(h)) d.close_window(h);
    chrome_runs(true);
    write_profile(Helper::none, c.dev_on);
    chrome_appears();
    auto w = make(c.auto_mode);
    w->start();
    c.reach(*this, *w);
    ASSERT_EQ(w->state, c.state);
    // The user closes Chrome: its windows go first, its process a moment later.
    if (d.exists(dialog)) d.close_window(dialog);
    d.close_window(chrome);
    w->tick();
    EXPECT_EQ(w->state, c.state) << "Chrome still runs";
    EXPECT_FALSE(w->spot->isVisible());
    chrome_runs(false);
    w->tick();
    ASSERT_EQ(w->state, "gone");
    EXPECT_EQ(title(*w), "[wiz_gone_title]");
    EXPECT_EQ(body(*w), "[wiz_gone]");
    EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_retry]", "[wiz_cancel]"}));
    EXPECT_TRUE(w->card->isVisible());
    EXPECT_FALSE(w->spot->isVisible());
    EXPECT_TRUE(w->timer->isActive());
    EXPECT_EQ(spy->count(), 0);
    // Try again: Chrome starts anew, its window comes up and the run goes on.
    fs::remove(tmp / "started");
    press(*w->card, "[wiz_retry]");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "started"); }, 5000)) << "Try again started no Chrome";
    EXPECT_EQ(w->state, "launch");
    EXPECT_EQ(body(*w), "[wiz_open]");
    chrome_runs(true);
    chrome_appears();
    w->auto_ = false;  // the manual card of the step shows where the run stands
    tick_until(*w, "page");
    EXPECT_EQ(w->hwnd, chrome);
    tick_until(*w, c.again);
    w->tick();
    w->tick();
    EXPECT_EQ(w->state, c.again);
    EXPECT_EQ(w->step, c.again);
    EXPECT_EQ(title(*w), c.again == "dev" ? "[wiz_step1]" : "[wiz_step2]");
    EXPECT_TRUE(w->spot->isVisible());
    EXPECT_EQ(w->filled, false);
    EXPECT_EQ(spy->count(), 0);
    press(*w->card, "[wiz_cancel]");
    ASSERT_EQ(spy->count(), 1);
    EXPECT_FALSE(spy->at(0).at(0).toBool());
  }
}

// Chrome's window closed while Chrome goes on running (another window of it stays): the wizard
// looks for a Chrome window in front afresh and types the page into it.
TEST_F(Install, ChromesWindowClosedWhileChromeRunsOnIsLookedForAfresh) {
  auto w = in_dev(false);
  w->tick();
  ASSERT_EQ(w->step, "dev");
  d.close_window(chrome);
  for (int i = 1; i < wizard::kLostTicks; ++i) {
    w->tick();
    EXPECT_EQ(w->state, "dev");
  }
  EXPECT_FALSE(w->spot->isVisible());
  w->tick();
  EXPECT_EQ(w->state, "launch");
  EXPECT_EQ(body(*w), "[wiz_open]");
  EXPECT_EQ(w->hwnd, 0u);
  d.clear_log();
  const Hwnd other = chrome_appears();
  tick_until(*w, "page");
  EXPECT_EQ(w->hwnd, other);
  EXPECT_EQ(d.typed(), u"chrome://extensions");
  EXPECT_EQ(spy->count(), 0);
}

TEST_F(Install, AlreadyEnabledEndsOnTheFirstTickWithoutAStepCard) {
  write_profile(Helper::enabled);
  auto w = make();
  chrome_appears();
  w->start();
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_done_title]");
  EXPECT_TRUE(d.send_input_calls().empty());
  EXPECT_TRUE(d.clicks().empty());
  EXPECT_FALSE(w->spot->isVisible());
}

TEST_F(Install, SwitchedOffHelperGetsItsCardOnceAndEndsWhenSwitchedOn) {
  write_profile(Helper::disabled);
  auto w = in_dev();
  w->tick();
  EXPECT_EQ(w->step, "off");
  EXPECT_EQ(body(*w), "[wiz_off]");
  EXPECT_EQ(w->card->pos(), QPoint(739, 308));
  EXPECT_FALSE(w->spot->isVisible());
  // Later ticks leave it alone and dispatch nothing.
  w->card->move(1, 1);
  for (int i = 0; i < 20; ++i) w->tick();
  EXPECT_EQ(w->card->pos(), QPoint(1, 1));
  EXPECT_EQ(w->state, "dev");
  EXPECT_TRUE(d.clicks().empty());
  write_profile(Helper::enabled);
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_done_title]");
}

TEST_F(Install, DeveloperModeAlreadyOnGoesStraightToLoad) {
  write_profile(Helper::none, true);
  auto w = in_dev();
  w->tick();
  EXPECT_EQ(w->state, "load");
  EXPECT_EQ(w->state_ticks, 0);
  EXPECT_TRUE(d.clicks().empty());
}

TEST_F(Install, TheManualPath) {
  auto w = in_dev(false);
  d.clear_log();
  w->tick();  // 1st "dev" tick: the card with its hole over the switch
  EXPECT_EQ(w->step, "dev");
  EXPECT_EQ(title(*w), "[wiz_step1]");
  EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_dev_btn]", "[wiz_cancel]"}));
  EXPECT_TRUE(w->spot->isVisible());
  EXPECT_EQ(w->spot->geometry(), QRect(-8, -8, 1936, 1056));
  EXPECT_EQ(w->spot->hole, QRect(1715 + 8, 83 + 8, 201, 50));
  EXPECT_EQ(w->card->pos(), QPoint(1475, 154));
  // Odd ticks leave the card where it is, even ones place it again.
  w->card->move(0, 0);
  w->tick();
  EXPECT_EQ(w->card->pos(), QPoint(1475, 154));
  w->card->move(0, 0);
  w->tick();
  EXPECT_EQ(w->card->pos(), QPoint(0, 0));
  // The user says it is on: the wizard waits for Chrome's files to show it, then moves on.
  press(*w->card, "[wiz_dev_btn]");
  EXPECT_EQ(w->state, "dev");
  w->tick();
  EXPECT_EQ(w->state, "dev");
  EXPECT_EQ(body(*w), "[wiz_dev_wait]");
  write_profile(Helper::none, true);
  w->tick();
  EXPECT_EQ(w->state, "load");
  w->tick();
  EXPECT_EQ(w->step, "load");
  EXPECT_EQ(title(*w), "[wiz_step2]");
  EXPECT_EQ(w->spot->hole, QRect(12 + 8, 137 + 8, 146, 52));
  EXPECT_EQ(w->card->pos(), QPoint(12, 210));
  // Nothing was clicked and the title was never needed.
  EXPECT_TRUE(d.clicks().empty());
  // The user presses Load unpacked; the fill card's red button fills at once.
  open_dialog();
  w->tick();
  EXPECT_EQ(w->state, "dialog");
  press(*w->card, "[wiz_paste]");
  EXPECT_TRUE(w->filled);
  w->tick();
  EXPECT_EQ(w->state, "verify");
  EXPECT_EQ(d.calls("SendMessageW").size(), 1u);  // no second fill
}

TEST_F(Install, FailedAutomaticClicksFallBackToTheManualPathAfterFive) {
  auto w = in_dev();
  // Another program keeps the front and Chrome cannot take it.
  other_in_front();
  d.refuse_foreground = 1000;
  for (int i = 1; i <= 4; ++i) {
    w->tick();
    EXPECT_EQ(w->auto_fail, i);
    EXPECT_TRUE(w->auto_);
    EXPECT_EQ(title(*w), "[wiz_auto_title]");
  }
  w->tick();
  EXPECT_EQ(w->auto_fail, 5);
  EXPECT_FALSE(w->auto_);
  EXPECT_TRUE(d.clicks().empty());
  w->tick();
  EXPECT_EQ(w->step, "dev");
  EXPECT_EQ(title(*w), "[wiz_step1]");
}

TEST_F(Install, AClickThatBringsNoProgressGivesUpAfter15Ticks) {
  auto w = in_dev();
  w->tick();
  EXPECT_EQ(w->auto_stage, "dev");
  for (int i = 1; i <= 14; ++i) w->tick();
  EXPECT_TRUE(w->auto_);
  w->tick();
  EXPECT_FALSE(w->auto_);
  EXPECT_TRUE(w->step.isEmpty());
  EXPECT_EQ(d.clicks().size(), 1u);
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_step1]");
}

TEST_F(Install, TheTitleTestChoosesBetweenTheTwoPaths) {
  auto w = in_dev();
  d.window(chrome).title = u"New Tab - Google Chrome";
  w->tick();
  EXPECT_EQ(w->step, "dev");
  EXPECT_TRUE(d.clicks().empty());
  d.window(chrome).title = u"EXTENSIONS - Google Chrome";
  w->tick();
  EXPECT_EQ(d.clicks().size(), 1u);
}

// "I turned it on" is believed only once Chrome's files show it: meanwhile the card says the
// wizard is looking and nothing is clicked; after the wait the card says the switch is still off
// and offers the button again.
TEST_F(Install, ISwitchedItOnGoesOnOnlyOnceTheProfileShowsIt) {
  for (const bool auto_mode : {false, true}) {
    SCOPED_TRACE(auto_mode ? "automatic path given up" : "manual path");
    d.clear_log();
    auto w = in_dev(auto_mode);
    if (auto_mode) {
      // The automatic click missed: after 15 ticks the manual card.
      for (int i = 0; i < 17; ++i) w->tick();
      ASSERT_FALSE(w->auto_);
    }
    w->tick();
    ASSERT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_dev_btn]", "[wiz_cancel]"}));
    const std::size_t clicks = d.clicks().size();
    const QRect hole = w->spot->hole;
    w->auto_ = true;  // even with the automatic path open again, nothing is clicked while it waits
    press(*w->card, "[wiz_dev_btn]");
    for (int i = 1; i <= InstallWizard::kDevWaitTicks; ++i) {
      w->tick();
      ASSERT_EQ(w->state, "dev") << "tick " << i;
      ASSERT_EQ(body(*w), "[wiz_dev_wait]") << "tick " << i;
    }
    EXPECT_EQ(buttons(*w->card), std::vector<QString>{"[wiz_cancel]"});
    EXPECT_EQ(w->spot->hole, hole);
    EXPECT_TRUE(w->spot->isVisible());
    EXPECT_EQ(d.clicks().size(), clicks);
    w->tick();
    EXPECT_EQ(w->state, "dev");
    EXPECT_EQ(title(*w), "[wiz_step1]");
    EXPECT_EQ(body(*w), "[wiz_dev_still_off]");
    EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_dev_btn]", "[wiz_cancel]"}));
    EXPECT_EQ(w->spot->hole, hole);
    // The user clicks the switch this time and says so again; Chrome writes its files.
    press(*w->card, "[wiz_dev_btn]");
    w->tick();
    EXPECT_EQ(body(*w), "[wiz_dev_wait]");
    write_profile(Helper::none, true);
    w->tick();
    EXPECT_EQ(w->state, "load");
    write_profile(Helper::none, false);
  }
}

// Chrome draws a page area the desktop cannot measure (X11): the inset, lowered by the
// bookmarks bar when the profile shows one.
TEST_F(Install, TheBookmarksBarLowersTheHoles) {
  auto w = in_dev(false);
  d.close_window(page);
  EXPECT_EQ(w->_page().second, (ScreenRect{0, 79, 1920, 1040}));
  const fs::path prefs = fs::path(profile_dir()) / "Preferences";
  testsupport::write_file(prefs, R"({"bookmark_bar": {"show_on_all_tabs": true}})");
  EXPECT_EQ(w->_page().second, (ScreenRect{0, 79 + 34, 1920, 1040}));
  w->tick();
  EXPECT_EQ(w->spot->hole, QRect(1715 + 8, 83 + 34 + 8, 201, 50));
  EXPECT_EQ(w->card->pos(), QPoint(1475, 154 + 34));
  // A measured page area needs no correction.
  chrome_appears();
  w->hwnd = chrome;
  EXPECT_EQ(w->_page().second, page_area);
  testsupport::write_file(prefs, R"({"bookmark_bar": {"show_on_all_tabs": false}})");
  d.close_window(page);
  EXPECT_EQ(w->_page().second, (ScreenRect{0, 79, 1920, 1040}));
}

// A Chrome whose interface is Persian mirrors its extensions page: holes, cards and clicks
// from the page's other side; its title is Persian and still lets the wizard click.
TEST_F(Install, ARightToLeftChromeMirrorsHolesCardsAndClicks) {
  testsupport::ScopedEnv fa(std::map<std::string, std::optional<std::string>>{{"LANGUAGE", "fa"}});
  d.on_click = [this](ScreenPoint p) {
    if (p == ScreenPoint{26, 107}) write_profile(Helper::none, true);
    if (p == ScreenPoint{1835, 163}) open_dialog();
  };
  {
    auto w = make();
    d.window(chrome_appears()).title = u"افزونه‌ها - Chromium";
    w->start();
    tick_until(*w, "dev");
    EXPECT_TRUE(w->chrome_rtl);
    w->tick();
    EXPECT_EQ(d.clicks(), (std::vector<ScreenPoint>{{26, 107}}));
    tick_until(*w, "load");
    tick_until(*w, "dialog");
    EXPECT_EQ(d.clicks().back(), (ScreenPoint{1835, 163}));
    w->cancel();
    d.close_window(dialog);
  }
  write_profile(Helper::none, false);
  auto w = in_dev(false);
  EXPECT_TRUE(w->chrome_rtl);
  w->tick();
  EXPECT_EQ(w->spot->hole, QRect(4 + 8, 83 + 8, 201, 50));
  EXPECT_EQ(w->card->pos(), QPoint(4, 154));
  write_profile(Helper::none, true);
  tick_until(*w, "load");
  w->tick();
  EXPECT_EQ(w->spot->hole, QRect(1762 + 8, 137 + 8, 146, 52));
  EXPECT_EQ(w->card->pos(), QPoint(1467, 210));
  // Persian not installed beside Chrome: its interface, and so its page, stays English.
  fs::remove(tmp / "bin/locales/fa.pak");
  auto en = in_dev(false);
  EXPECT_FALSE(en->chrome_rtl);
}

TEST_F(Install, VerifyShowsTheEnableCardOnTheTwelfthTickAndGoesBackToLoadAfter40) {
  auto w = in_dev(false);
  write_profile(Helper::none, true);
  tick_until(*w, "load");
  open_dialog();
  tick_until(*w, "dialog");
  tick_until(*w, "verify");
  for (int i = 1; i <= 11; ++i) w->tick();
  EXPECT_EQ(body(*w), "[wiz_fill]");
  w->tick();
  EXPECT_EQ(body(*w), "[wiz_enable]");
  EXPECT_TRUE(w->card->isVisible());
  for (int i = 13; i <= 40; ++i) w->tick();
  EXPECT_EQ(w->state, "verify");
  // A dialog open when "verify" gives up is taken up again at once.
  open_dialog();
  w->tick();
  EXPECT_EQ(w->state, "load");
  EXPECT_FALSE(w->filled);
  EXPECT_TRUE(w->step.isEmpty());
  w->tick();
  EXPECT_EQ(w->state, "dialog");
}

// The folder dialog cancelled unfilled, before its first fill or after the fills were used up:
// within kDialogGoneTicks ticks the Load unpacked step is back with the button lit, and the
// wizard clicks nothing more; the dialog opened again is filled as before. The fill card's
// button pressed after the dialog went away brings that step at once.
TEST_F(Install, ADialogClosedUnfilledGoesBackToLoadUnpackedLit) {
  struct Case {
    const char* name;
    bool auto_mode;
    int ticks_open;  // ticks the dialog stays open before the user cancels it
    bool paste;      // the user presses the fill card's button once it is gone
  };
  const std::vector<Case> cases = {
      {"cancelled at once, automatic", true, 0, false},
      {"cancelled at once, manual", false, 1, false},
      {"cancelled after the fills were used up", true, 3 * (wizard::kFillWait + 1) + 2, false},
      {"cancelled, then the fill card's button", true, 1, true},
      {"cancelled after the fills were used up, then the button", false, 3 * (wizard::kFillWait + 1) + 2, true},
  };
  d.on_click = [this](ScreenPoint p) {
    if (p == ScreenPoint{85, 163}) open_dialog(false);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Hwnd h : {dialog, chrome})
      if (h && d.exists(h)) d.close_window(h);
    write_profile(Helper::none, true);
    auto w = in_dev(c.auto_mode);
    tick_until(*w, "load");
    if (!c.auto_mode) open_dialog(false);  // the user presses Load unpacked
    tick_until(*w, "dialog");
    for (int i = 0; i < c.ticks_open; ++i) w->tick();
    EXPECT_EQ(body(*w), c.ticks_open > 10 ? "[wiz_fill_manual]" : "[wiz_fill]");
    ASSERT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_paste]", "[wiz_cancel]"}));
    d.close_window(dialog);  // Escape
    d.clear_log();
    if (c.paste) {
      press(*w->card, "[wiz_paste]");
    } else {
      for (int i = 1; i < wizard::kDialogGoneTicks; ++i) w->tick();
      EXPECT_EQ(w->state, "dialog");
      w->tick();
    }
    EXPECT_EQ(w->state, "load");
    EXPECT_EQ(w->step, "load");
    EXPECT_EQ(title(*w), "[wiz_step2]");
    EXPECT_EQ(body(*w), "[wiz_load]");
    EXPECT_EQ(buttons(*w->card), std::vector<QString>{"[wiz_cancel]"});
    EXPECT_TRUE(w->card->isVisible());
    EXPECT_TRUE(w->spot->isVisible());
    EXPECT_EQ(w->spot->hole, QRect(12 + 8, 137 + 8, 146, 52));
    EXPECT_EQ(w->card->pos(), QPoint(12, 210));
    // The user presses Load unpacked, not the wizard.
    const std::size_t clicks = d.clicks().size();
    for (int i = 0; i < 10; ++i) w->tick();
    EXPECT_EQ(d.clicks().size(), clicks);
    EXPECT_EQ(w->state, "load");
    open_dialog();
    w->tick();
    EXPECT_EQ(w->state, "dialog");
    EXPECT_EQ(w->fills, 0);
    w->tick();
    w->tick();
    EXPECT_TRUE(w->filled);
    w->tick();
    EXPECT_EQ(w->state, "verify");
    EXPECT_EQ(spy->count(), 0);
    w->cancel();
  }
}

// A fill whose dialog stays open (its OK press missed) is made again kFillWait ticks later, at
// most kMaxFills times in all; then the card asks the user, and the helper ends the run.
TEST_F(Install, ADialogStillOpenAfterItsFillIsFilledAgainThenLeftToTheUser) {
  auto w = in_dev(false);
  write_profile(Helper::none, true);  // Developer mode on
  tick_until(*w, "load");
  open_dialog(false);  // its OK does not close it
  tick_until(*w, "dialog");
  d.clear_log();
  std::vector<int> fill_ticks;
  for (int i = 1; i <= 40; ++i) {
    const std::size_t before = d.calls("SendMessageW").size();
    w->tick();
    if (d.calls("SendMessageW").size() > before) fill_ticks.push_back(i);
  }
  EXPECT_EQ(fill_ticks, (std::vector<int>{2, 2 + wizard::kFillWait + 1, 2 + 2 * (wizard::kFillWait + 1)}));
  EXPECT_EQ(w->state, "dialog");
  EXPECT_EQ(body(*w), "[wiz_fill_manual]");
  EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_paste]", "[wiz_cancel]"}));
  EXPECT_TRUE(w->card->isVisible());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(ext_dir));
  // The user picks the folder by hand; Chrome loads it.
  d.close_window(dialog);
  write_profile(Helper::enabled);
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_done_title]");
}

// The card that leaves the dialog to the user names its accept button as the system labels it:
// "Select Folder" in Windows' folder picker, "Open" in GTK's file chooser.
TEST_F(Install, TheManualFillCardNamesTheDialogsOwnAcceptButton) {
  for (const auto& [accept, key] : {std::pair{platform::FolderDialogAccept::select_folder, "[wiz_fill_manual]"},
                                    std::pair{platform::FolderDialogAccept::open, "[wiz_fill_manual_gtk]"}}) {
    d.accept = accept;
    if (dialog) d.close_window(dialog);
    auto w = in_dev(false);
    write_profile(Helper::none, true);  // Developer mode on
    tick_until(*w, "load");
    open_dialog(false);  // its OK does not close it
    tick_until(*w, "dialog");
    for (int i = 0; i < 40 && w->step != "fill"; ++i) w->tick();
    EXPECT_EQ(body(*w), key);
  }
}

TEST_F(Install, ASecondFillThatClosesTheDialogGoesOnToVerify) {
  auto w = in_dev(false);
  write_profile(Helper::none, true);  // Developer mode on
  tick_until(*w, "load");
  open_dialog(false);
  tick_until(*w, "dialog");
  for (int i = 1; i <= 2; ++i) w->tick();
  EXPECT_EQ(w->fills, 1);
  d.window(dialog).closes_on_ok = true;  // settled by now
  for (int i = 0; i < wizard::kFillWait + 1; ++i) w->tick();
  EXPECT_EQ(w->fills, 2);
  EXPECT_FALSE(d.exists(dialog));
  w->tick();
  EXPECT_EQ(w->state, "verify");
}

TEST_F(Install, TheFocusLock) {
  auto w = in_dev(false);
  // Another program in front: Chrome is pulled back on every tick.
  other_in_front();
  w->tick();
  EXPECT_EQ(d.get_foreground_window(), chrome);
  // Our own windows and Chrome's are left in front.
  const Hwnd own = d.add_window({.cls = u"Qt6QWindowIcon", .pid = d.own_pid, .rect = {0, 0, 10, 10}});
  d.set_foreground(own);
  w->tick();
  EXPECT_EQ(d.get_foreground_window(), own);
  // Restored by the user in "dev": maximised again; in "dialog" left alone.
  d.window(chrome).zoomed = false;
  w->tick();
  EXPECT_TRUE(d.window(chrome).zoomed);
  write_profile(Helper::none, true);
  tick_until(*w, "load");
  open_dialog(false);
  tick_until(*w, "dialog");
  d.window(chrome).zoomed = false;
  w->tick();
  EXPECT_FALSE(d.window(chrome).zoomed);
}

TEST_F(Install, AnAutomaticClickOnARestoredWindowMeasuresAfterMaximising) {
  d.window(chrome_appears()).zoomed = false;
  auto w = make();
  w->start();
  tick_until(*w, "dev");
  // The launch maximised it; the user restores it to a smaller size.
  d.window(chrome).zoomed = false;
  d.window(chrome).rect = {100, 100, 900, 700};
  d.window(page).rect = {108, 180, 892, 692};
  d.window(chrome).maximized_rect = win_rect;
  d.on_sleep = [this](double) { d.window(page).rect = page_area; };
  EXPECT_TRUE(w->_auto_click("dev"));
  EXPECT_EQ(d.clicks().back(), (ScreenPoint{1894, 107}));
}

// Cancel from every card ends the run once with false.
TEST_F(Install, CancelFromEveryCard) {
  struct Case {
    const char* name;
    std::function<void(Install&, InstallWizard&)> reach;
    QString body;
  };
  const std::vector<Case> cases = {
      {"opening", [](Install&, InstallWizard&) {}, "[wiz_open]"},
      {"click Chrome",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears(false);
         for (int i = 0; i < 25; ++i) w.tick();
       },
       "[wiz_click_chrome]"},
      {"manual",
       [](Install&, InstallWizard& w) {
         for (int i = 0; i < 25; ++i) w.tick();
       },
       "[wiz_manual]"},
      {"Chrome gone",
       [](Install& t, InstallWizard& w) {
         t.chrome_runs(false);
         for (int i = 0; i < 12; ++i) w.tick();
       },
       "[wiz_gone]"},
      {"automatic",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         t.tick_until(w, "dev");
         w.tick();
       },
       "[wiz_auto]"},
      {"Developer mode",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         w.auto_ = false;
         t.tick_until(w, "dev");
         w.tick();
       },
       "[wiz_dev]"},
      {"Load unpacked",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         w.auto_ = false;
         t.write_profile(Helper::none, true);
         t.tick_until(w, "load");
         w.tick();
       },
       "[wiz_load]"},
      {"fill",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         t.write_profile(Helper::none, true);
         t.tick_until(w, "load");
         t.open_dialog(false);
         w.tick();
       },
       "[wiz_fill]"},
      {"enable",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         t.write_profile(Helper::none, true);
         t.tick_until(w, "load");
         t.open_dialog();
         t.tick_until(w, "verify");
         for (int i = 0; i < 12; ++i) w.tick();
       },
       "[wiz_enable]"},
      {"switched off",
       [](Install& t, InstallWizard& w) {
         t.chrome_appears();
         t.tick_until(w, "dev");
         t.write_profile(Helper::disabled);
         w.tick();
       },
       "[wiz_off]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh desktop for each case: the last case's Chrome and dialog go.
    for (Hwnd h : {dialog, chrome})
      if (h && d.exists(h)) d.close_window(h);
    d.set_foreground(0);
    write_profile(Helper::none);
    chrome_runs(true);
    auto w = make();
    w->start();
    c.reach(*this, *w);
    ASSERT_EQ(body(*w), c.body);
    ASSERT_EQ(spy->count(), 0);
    press(*w->card, "[wiz_cancel]");
    ASSERT_EQ(spy->count(), 1);
    EXPECT_FALSE(spy->at(0).at(0).toBool());
    EXPECT_FALSE(w->timer->isActive());
    EXPECT_FALSE(w->card->isVisible());
    EXPECT_FALSE(w->spot->isVisible());
  }
}

TEST_F(Install, AFailingTickEndsOnlyThatTick) {
  auto w = in_dev();
  // A profile file of the wrong shape makes the state read throw.
  testsupport::write_file(fs::path(profile_dir()) / "Secure Preferences", R"({"extensions": 5})");
  const int before = w->ticks;
  w->tick();
  w->tick();
  EXPECT_EQ(w->ticks, before + 2);
  EXPECT_EQ(w->state, "dev");
  EXPECT_EQ(spy->count(), 0);
  // A window operation that throws ends its tick too.
  write_profile(Helper::none);
  d.on_sleep = [](double) { throw std::runtime_error("desktop went away"); };
  w->tick();
  d.on_sleep = nullptr;
  write_profile(Helper::enabled);
  w->tick();
  EXPECT_EQ(title(*w), "[wiz_done_title]");
}

// --- geometry at the worked figures ---

struct HoleCase {
  const char* name;
  ScreenRect win;
  std::optional<ScreenRect> page;
  double s, k;
  const char* which;
  ScreenRect hole_physical;
  QRect hole_logical;
  QPoint card;
};

TEST(InstallGeometry, HolesAndCards) {
  const std::vector<HoleCase> cases = {
      {"100 % dev", {-8, -8, 1928, 1048}, ScreenRect{0, 79, 1920, 1040}, 1.0, 1.0, "dev",
       {1715, 83, 1916, 133}, {1715, 83, 201, 50}, {1475, 154}},
      {"100 % load", {-8, -8, 1928, 1048}, ScreenRect{0, 79, 1920, 1040}, 1.0, 1.0, "load",
       {12, 137, 158, 189}, {12, 137, 146, 52}, {12, 210}},
      {"150 % dev", {-11, -11, 2891, 1571}, ScreenRect{0, 118, 2880, 1560}, 1.5, 1.5, "dev",
       {2573, 124, 2874, 199}, {1715, 82, 200, 50}, {1474, 153}},
      {"no page area", {100, 100, 700, 500}, std::nullopt, 1.0, 1.0, "dev",
       {487, 191, 688, 241}, {487, 191, 201, 50}, {247, 262}},
      {"narrow dev", {100, 100, 500, 600}, std::nullopt, 1.0, 1.0, "dev",
       {287, 191, 488, 241}, {287, 191, 201, 50}, {110, 262}},
      {"narrow load", {100, 100, 500, 600}, std::nullopt, 1.0, 1.0, "load",
       {120, 245, 266, 297}, {120, 245, 146, 52}, {110, 318}},
  };
  for (const HoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRect pg = wizard::geom::page(c.win, c.page, c.s);
    const ScreenRect h = wizard::geom::hole(c.which, pg, c.s);
    EXPECT_EQ(h, c.hole_physical);
    const QRect hl = wizard::geom::to_logical(h, c.k);
    EXPECT_EQ(hl, c.hole_logical);
    EXPECT_EQ(wizard::geom::card_at(c.which, hl, wizard::geom::to_logical(c.win, c.k), 440), c.card);
  }
}

// A right-to-left Chrome: every offset from the page's other side; the cards hang from the
// control's side of the hole.
TEST(InstallGeometry, MirroredForARightToLeftChrome) {
  const std::vector<HoleCase> cases = {
      {"100 % dev", {-8, -8, 1928, 1048}, ScreenRect{0, 79, 1920, 1040}, 1.0, 1.0, "dev",
       {4, 83, 205, 133}, {4, 83, 201, 50}, {4, 154}},
      {"100 % load", {-8, -8, 1928, 1048}, ScreenRect{0, 79, 1920, 1040}, 1.0, 1.0, "load",
       {1762, 137, 1908, 189}, {1762, 137, 146, 52}, {1467, 210}},
      {"150 % dev", {-11, -11, 2891, 1571}, ScreenRect{0, 118, 2880, 1560}, 1.5, 1.5, "dev",
       {6, 124, 307, 199}, {4, 82, 200, 50}, {4, 153}},
      {"narrow dev", {100, 100, 500, 600}, std::nullopt, 1.0, 1.0, "dev",
       {112, 191, 313, 241}, {112, 191, 201, 50}, {110, 262}},
  };
  for (const HoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenRect pg = wizard::geom::page(c.win, c.page, c.s);
    const ScreenRect h = wizard::geom::hole(c.which, pg, c.s, true);
    EXPECT_EQ(h, c.hole_physical);
    const QRect hl = wizard::geom::to_logical(h, c.k);
    EXPECT_EQ(hl, c.hole_logical);
    EXPECT_EQ(wizard::geom::card_at(c.which, hl, wizard::geom::to_logical(c.win, c.k), 440, true), c.card);
  }
  using P = std::pair<double, double>;
  EXPECT_EQ(wizard::geom::click_point("dev", {0, 79, 1920, 1040}, 1.0, true), (P{26.0, 107.0}));
  EXPECT_EQ(wizard::geom::click_point("load", {0, 79, 1920, 1040}, 1.0, true), (P{1835.0, 163.0}));
  EXPECT_EQ(wizard::geom::click_point("dev", {0, 118, 2880, 1560}, 1.5, true), (P{39.0, 160.0}));
  EXPECT_EQ(wizard::geom::click_point("load", {0, 118, 2880, 1560}, 1.5, true), (P{2752.5, 244.0}));
  for (double s : {1.0, 1.25, 1.5, 2.0})
    for (const char* which : {"dev", "load"}) {
      const ScreenRect pg{-3, 118, 2880, 1560};
      const ScreenRect h = wizard::geom::hole(which, pg, s, true);
      const ScreenRect ltr = wizard::geom::hole(which, pg, s);
      EXPECT_EQ(h.left - pg.left, pg.right - ltr.right) << which << " at " << s;
      EXPECT_EQ(pg.right - h.right, ltr.left - pg.left) << which << " at " << s;
      const auto [x, y] = wizard::geom::click_point(which, pg, s, true);
      EXPECT_TRUE(x >= h.left && x < h.right && y >= h.top && y < h.bottom) << which << " at " << s;
    }
}

TEST(InstallGeometry, TheBookmarksBarLowersTheInset) {
  const ScreenRect win{0, 0, 1920, 1080};
  EXPECT_EQ(wizard::geom::page(win, std::nullopt, 1.0, true), (ScreenRect{8, 121, 1912, 1072}));
  EXPECT_EQ(wizard::geom::page(win, std::nullopt, 1.25, true), (ScreenRect{10, 150, 1910, 1070}));
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 39, 1920, 1080}, 1.0, true), (ScreenRect{8, 121, 1912, 1072}));
  // A page area Chrome reports is where it is.
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 113, 1920, 1080}, 1.0, true), (ScreenRect{0, 113, 1920, 1080}));
}

TEST(InstallGeometry, PageAreaLimitAndInset) {
  const ScreenRect win{0, 0, 1000, 800};
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 39, 1000, 800}, 1.0), (ScreenRect{8, 87, 992, 792}));
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 40, 1000, 800}, 1.0), (ScreenRect{0, 40, 1000, 800}));
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 49, 1000, 800}, 1.25), (ScreenRect{10, 108, 990, 790}));
  EXPECT_EQ(wizard::geom::page(win, ScreenRect{0, 50, 1000, 800}, 1.25), (ScreenRect{0, 50, 1000, 800}));
}

TEST(InstallGeometry, LogicalPixelsCutTowardZero) {
  EXPECT_EQ(wizard::geom::to_logical({-8, -8, 1928, 1048}, 1.0), QRect(-8, -8, 1936, 1056));
  EXPECT_EQ(wizard::geom::to_logical({-8, -8, 1928, 1048}, 1.5), QRect(-5, -5, 1290, 704));
  EXPECT_EQ(wizard::geom::to_logical({-101, -101, 0, 0}, 1.5).topLeft(), QPoint(-67, -67));
  // The cards centred on Chrome's window: success (0.35), switched off (0.3), automatic (0.4).
  EXPECT_EQ(wizard::geom::centred(QRect(-8, -8, 1936, 1056), 440, 0.35), QPoint(739, 361));
  EXPECT_EQ(wizard::geom::centred(QRect(-5, -5, 1290, 704), 440, 0.35), QPoint(419, 241));
  EXPECT_EQ(wizard::geom::centred(QRect(-5, -5, 1290, 704), 440, 0.3), QPoint(419, 206));
  EXPECT_EQ(wizard::geom::centred(QRect(-8, -8, 1936, 1056), 440, 0.4), QPoint(739, 414));
}

TEST(InstallGeometry, ClickPointsLieInTheirHoles) {
  using P = std::pair<double, double>;
  EXPECT_EQ(wizard::geom::click_point("dev", {0, 118, 2880, 1560}, 1.5), (P{2841.0, 160.0}));
  EXPECT_EQ(wizard::geom::click_point("load", {0, 118, 2880, 1560}, 1.5), (P{127.5, 244.0}));
  EXPECT_EQ(wizard::geom::click_point("dev", {0, 79, 1920, 1040}, 1.0), (P{1894.0, 107.0}));
  EXPECT_EQ(wizard::geom::click_point("load", {0, 79, 1920, 1040}, 1.0), (P{85.0, 163.0}));
  for (double s : {1.0, 1.25, 1.5, 2.0})
    for (const char* which : {"dev", "load"}) {
      const ScreenRect pg{0, 118, 2880, 1560};
      const ScreenRect h = wizard::geom::hole(which, pg, s);
      const auto [x, y] = wizard::geom::click_point(which, pg, s);
      EXPECT_TRUE(x >= h.left && x < h.right && y >= h.top && y < h.bottom) << which << " at " << s;
    }
}

TEST_F(Install, TheWindowsDpiScalesTheOffsets) {
  auto w = make(false);
  chrome_appears();
  d.window(chrome).dpi = 144;
  w->hwnd = chrome;
  EXPECT_DOUBLE_EQ(w->_scale(), 1.5);
  d.window(chrome).dpi = 0;  // the query fails
  EXPECT_DOUBLE_EQ(w->_scale(), 1.0);
  d.window(chrome).dpi = 96;
  // No page widget in Chrome's window: the fixed inset.
  d.close_window(page);
  EXPECT_EQ(w->_page().second, (ScreenRect{0, 79, 1920, 1040}));
}

}  // namespace
}  // namespace wizard_test
