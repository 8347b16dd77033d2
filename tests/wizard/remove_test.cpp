// The remove wizard against the fake desktop and a scripted Chrome.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include "browsers/browsers.h"
#include "platform/browser_paths.h"
#include "platform/desktop.h"
#include "support/qt_print.h"
#include "wizard_fixture.h"

namespace wizard_test {
namespace {

using wizard::RemoveWizard;

class Remove : public WizardTest {
 public:
  Remove() { write_profile(Helper::enabled); }
  std::unique_ptr<RemoveWizard> make(std::optional<QString> id = std::nullopt) {
    auto w = std::make_unique<RemoveWizard>("Default", QString::fromStdString(ext_dir),
                                            id ? id : std::optional<QString>(QString::fromStdString(helper_id)),
                                            tr_keys, false, nullptr);
    spy = std::make_unique<QSignalSpy>(w.get(), &RemoveWizard::finished);
    return w;
  }
  QString body(const RemoveWizard& w) const { return w.card->body->text(); }
  QPoint screen_centre() const {
    return QGuiApplication::primaryScreen()->geometry().center() - QPoint(220, 100);
  }
  std::unique_ptr<QSignalSpy> spy;
};

TEST_F(Remove, TheWholeRun) {
  auto w = make();
  EXPECT_FALSE(w->card->isVisible());
  chrome_appears();
  w->start();
  EXPECT_TRUE(w->timer->isActive());
  EXPECT_EQ(body(*w), "[rm_open]");
  EXPECT_EQ(w->card->pos(), screen_centre());
  for (int i = 0; i < 3; ++i) w->tick();
  EXPECT_TRUE(d.send_input_calls().empty());
  w->tick();
  EXPECT_EQ(w->state, "page");
  EXPECT_EQ(d.typed(), u"chrome://extensions/?id=" + QString::fromStdString(helper_id).toStdU16String());
  for (int i = 1; i <= 5; ++i) w->tick();
  EXPECT_EQ(w->state, "page");
  w->tick();
  EXPECT_EQ(w->state, "guide");
  EXPECT_EQ(body(*w), "[rm_guide]");
  EXPECT_EQ(w->card->pos(), QPoint(740, 256));
  // A switched-off helper is still there.
  write_profile(Helper::disabled);
  for (int i = 0; i < 30; ++i) w->tick();
  EXPECT_EQ(spy->count(), 0);
  // The user removes it.
  write_profile(Helper::none);
  w->tick();
  EXPECT_FALSE(w->timer->isActive());
  EXPECT_EQ(body(*w), "[rm_done]");
  EXPECT_EQ(buttons(*w->card), std::vector<QString>{"[wiz_close]"});
  EXPECT_EQ(w->card->pos(), QPoint(740, 308));
  EXPECT_EQ(spy->count(), 0);
  press(*w->card, "[wiz_close]");
  ASSERT_EQ(spy->count(), 1);
  EXPECT_TRUE(spy->at(0).at(0).toBool());
  w->_ok();  // the 2500 ms single shot, later
  EXPECT_EQ(spy->count(), 1);
  // Nothing was clicked in Chrome.
  EXPECT_TRUE(d.clicks().empty());
}

TEST_F(Remove, AlreadyGoneAtTheFirstTickEndsByItselfAfter2500ms) {
  write_profile(Helper::none);
  auto w = make();
  w->start();
  w->tick();
  EXPECT_EQ(body(*w), "[rm_done]");
  EXPECT_EQ(w->card->pos(), screen_centre());
  EXPECT_TRUE(spy->wait(4000));
  EXPECT_TRUE(spy->at(0).at(0).toBool());
  EXPECT_FALSE(w->card->isVisible());
}

TEST_F(Remove, OnlyAnIdOfChromesFormIsTyped) {
  struct Case {
    std::optional<QString> id;
    QString address;
  };
  const QString good = "abcdefghijklmnopabcdefghijklmnop";
  const std::vector<Case> cases = {
      {good, "chrome://extensions/?id=" + good},
      {std::nullopt, "chrome://extensions"},
      {"", "chrome://extensions"},
      {"abc", "chrome://extensions"},
      {"abcdefghijklmnopabcdefghijklmnoq", "chrome://extensions"},   // q is not in Chrome's alphabet
      {"ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", "chrome://extensions"},
      {good + "\n", "chrome://extensions"},
      {good.left(31) + "\nhttp://evil.example/", "chrome://extensions"},
  };
  for (const Case& c : cases) {
    RemoveWizard w("Default", "x", c.id, tr_keys, false);
    w.ext_id = c.id;  // the constructor keeps what it was given, even none
    EXPECT_EQ(w.address(), c.address) << (c.id ? c.id->toStdString() : "none");
  }
}

TEST_F(Remove, AskForAClickOnChromeFromThe25thTick) {
  auto w = make();
  chrome_appears(false);  // behind the others
  w->start();
  for (int i = 0; i < 24; ++i) w->tick();
  EXPECT_EQ(body(*w), "[rm_open]");
  w->tick();
  EXPECT_EQ(body(*w), "[wiz_click_chrome]");
  EXPECT_EQ(w->state, "launch");
}

// Where Chrome's windows cannot be seen the card gives the address to open (on the clipboard
// too); where Chrome runs nowhere it says so; the removal ends the run in every state.
TEST_F(Remove, AChromeThatCannotBeSeenOrHasEndedLeadsOn) {
  const std::unique_ptr<platform::Desktop> none = platform::null_desktop();
  struct Case {
    const char* name;
    bool null_desktop;
    bool runs;
    int ticks;
    QString state;
    QString body;
  };
  const std::vector<Case> cases = {
      {"no X11: nothing can be seen", true, true, 1, "manual", "[rm_manual]"},
      {"Chrome runs, no window of it anywhere", false, true, 25, "manual", "[rm_manual]"},
      {"Chrome ended at once", false, false, 12, "gone", "[wiz_gone]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winutil::use_desktop(c.null_desktop ? none.get() : &d);
    chrome_runs(c.runs);
    write_profile(Helper::enabled);
    auto w = make();
    w->start();
    for (int i = 1; i < c.ticks; ++i) w->tick();
    EXPECT_EQ(w->state, "launch");
    w->tick();
    EXPECT_EQ(w->state, c.state);
    EXPECT_EQ(body(*w), c.body);
    if (c.state == "manual") {
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "chrome://extensions/?id=" + QString::fromStdString(helper_id));
    } else {
      EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_retry]", "[wiz_cancel]"}));
      fs::remove(tmp / "started");
      press(*w->card, "[wiz_retry]");
      EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "started"); }, 5000)) << "Try again started no Chrome";
      EXPECT_EQ(w->state, "launch");
      EXPECT_EQ(body(*w), "[rm_open]");
    }
    write_profile(Helper::none);
    w->tick();
    EXPECT_EQ(body(*w), "[rm_done]");
    press(*w->card, "[wiz_close]");
    ASSERT_EQ(spy->count(), 1);
    EXPECT_TRUE(spy->at(0).at(0).toBool());
  }
  winutil::use_desktop(&d);
}

TEST_F(Remove, CancelFromEveryCard) {
  for (int reach : {0, 25, 100}) {
    SCOPED_TRACE(reach);
    if (reach == 100) chrome_appears();
    auto w = make();
    w->start();
    for (int i = 0; i < std::min(reach, 30); ++i) w->tick();
    press(*w->card, "[wiz_cancel]");
    ASSERT_EQ(spy->count(), 1);
    EXPECT_FALSE(spy->at(0).at(0).toBool());
    EXPECT_FALSE(w->timer->isActive());
    EXPECT_FALSE(w->card->isVisible());
  }
}

TEST_F(Remove, ChromeThatCannotStartEndsTheRunBeforeStartReturns) {
  fs::remove(tmp / "bin/chromium");
  auto w = make();
  w->start();
  ASSERT_EQ(spy->count(), 1);
  EXPECT_FALSE(spy->at(0).at(0).toBool());
  EXPECT_FALSE(w->timer->isActive());
}

// A Chrome whose process ended at once on a failure: the card says it could not start, with
// the line it printed.
TEST_F(Remove, AChromeThatCannotStartIsToldByWhatItSaid) {
  testsupport::write_script(tmp / "bin/chromium", "echo 'no display here' >&2\nexit 1\n");
  chrome_runs(false);
  RemoveWizard w("Default", QString::fromStdString(ext_dir), QString::fromStdString(helper_id),
                 [](const QString& k) { return k == QLatin1String("wiz_nostart") ? QStringLiteral("said: {reason}") : tr_keys(k); },
                 false);
  w.start();
  ASSERT_TRUE(w.launched);
  ASSERT_TRUE(QTest::qWaitFor([&] { return browsers::start_failure(*w.launched).has_value(); }, 30000));
  for (int i = 0; i < wizard::kGoneTicks && w.state != "gone"; ++i) w.tick();
  ASSERT_EQ(w.state, "gone");
  EXPECT_EQ(w.card->title->text(), "[wiz_nostart_title]");
  EXPECT_EQ(body(w), "said: no display here");
  w.cancel();
}

// Chrome closed at the page or the guide step: the card, on the screen's centre, says Chrome is
// not running; Try again starts it and the helper's page is opened in it again. A window closed
// while Chrome runs on is looked for afresh.
TEST_F(Remove, ChromeClosedAtThePageOrGuideStepIsSaidToBeGoneAndTheRunGoesOnOnceItIsBack) {
  struct Case {
    const char* name;
    int ticks;  // after the page was typed
    QString state;
    bool ends;  // Chrome's process ends too
  };
  const std::vector<Case> cases = {
      {"page", 2, "page", true},
      {"guide", 6, "guide", true},
      {"guide, Chrome runs on", 6, "guide", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (chrome && d.exists(chrome)) d.close_window(chrome);
    chrome_runs(true);
    auto w = make();
    chrome_appears();
    w->start();
    for (int i = 0; i < 4; ++i) w->tick();
    ASSERT_EQ(w->state, "page");
    for (int i = 0; i < c.ticks; ++i) w->tick();
    ASSERT_EQ(w->state, c.state);
    d.close_window(chrome);
    w->tick();
    EXPECT_EQ(w->state, c.state) << "Chrome still runs";
    if (c.ends) {
      chrome_runs(false);
      w->tick();
      ASSERT_EQ(w->state, "gone");
      EXPECT_EQ(body(*w), "[wiz_gone]");
      EXPECT_EQ(buttons(*w->card), (std::vector<QString>{"[wiz_retry]", "[wiz_cancel]"}));
      fs::remove(tmp / "started");
      press(*w->card, "[wiz_retry]");
      EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(tmp / "started"); }, 5000)) << "Try again started no Chrome";
      chrome_runs(true);
    } else {
      for (int i = 2; i < wizard::kLostTicks; ++i) w->tick();
      EXPECT_EQ(w->state, c.state);
      w->tick();
    }
    EXPECT_EQ(w->state, "launch");
    EXPECT_EQ(body(*w), "[rm_open]");
    EXPECT_TRUE(w->card->isVisible());
    EXPECT_EQ(w->card->pos(), screen_centre());
    d.clear_log();
    chrome_appears();
    for (int i = 0; i < 4; ++i) w->tick();
    EXPECT_EQ(w->state, "page");
    EXPECT_EQ(d.typed(), u"chrome://extensions/?id=" + QString::fromStdString(helper_id).toStdU16String());
    for (int i = 0; i < 6; ++i) w->tick();
    EXPECT_EQ(w->state, "guide");
    EXPECT_EQ(body(*w), "[rm_guide]");
    EXPECT_EQ(w->card->pos(), QPoint(740, 256));
    EXPECT_EQ(spy->count(), 0);
    press(*w->card, "[wiz_cancel]");
    ASSERT_EQ(spy->count(), 1);
  }
}

// A profile file caught half-written or locked is no sign that the helper is gone.
TEST_F(Remove, AnUnreadableProfileFileIsNotGone) {
  auto w = make();
  chrome_appears();
  w->start();
  const fs::path secure = fs::path(profile_dir()) / "Secure Preferences";
  const std::string whole = testsupport::read_file(secure);
  const std::vector<std::pair<const char*, std::function<void()>>> faults = {
      {"cut short", [&] { testsupport::write_file(secure, whole.substr(0, whole.size() / 2)); }},
      {"empty", [&] { testsupport::write_file(secure, ""); }},
      {"not a file", [&] {
         fs::remove(secure);
         fs::create_directories(secure);
       }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    fault();
    for (int i = 0; i < 3; ++i) w->tick();
    EXPECT_EQ(spy->count(), 0);
    EXPECT_TRUE(w->timer->isActive());
    fs::remove_all(secure);
    testsupport::write_file(secure, whole);
  }
  // A missing file holds nothing: with the entry gone from both, the helper is gone.
  fs::remove(secure);
  w->tick();
  EXPECT_EQ(body(*w), "[rm_done]");
}

// The end test judges the bytes it read in memory: nothing is written for it, so a temporary
// folder that cannot be written (full, gone, refused) neither hides the removal nor gets copies.
TEST_F(Remove, TheEndTestWritesNothing) {
  const fs::path temp = tmp / "temp";
  fs::create_directories(temp);
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a temporary folder that works", [] {}},
      {"a temporary folder that is not a folder", [&] {
         fs::remove_all(temp);
         testsupport::write_file(temp, "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp);
    fs::create_directories(temp);
    c.make();
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.string());
    write_profile(Helper::enabled);
    auto w = make();
    chrome_appears();
    w->start();
    for (int i = 0; i < 3; ++i) w->tick();
    if (fs::is_directory(temp)) {
      EXPECT_TRUE(fs::is_empty(temp)) << "the tick left files behind";
    }
    EXPECT_EQ(spy->count(), 0);
    write_profile(Helper::none);
    w->tick();
    EXPECT_EQ(body(*w), "[rm_done]") << "the removal was not seen";
    if (fs::is_directory(temp)) {
      EXPECT_TRUE(fs::is_empty(temp));
    }
  }
}

TEST_F(Remove, AFailingTickEndsOnlyThatTick) {
  auto w = make();
  chrome_appears();
  w->start();
  testsupport::write_file(fs::path(profile_dir()) / "Secure Preferences", R"({"extensions": {"settings": 5}})");
  for (int i = 0; i < 3; ++i) w->tick();
  EXPECT_EQ(w->ticks, 3);
  EXPECT_EQ(spy->count(), 0);
  write_profile(Helper::enabled);
  w->tick();
  EXPECT_EQ(w->state, "page");
}

// Whether Chrome runs, told by the lock it keeps in its user-data folder.
TEST(ChromeLock, ALiveHolderOnThisHostRuns) {
  testsupport::TempDir dir("chrome-lock");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  // A process that has ended: a child reaped at once.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false},                                            // no lock: not running
      {std::string(host) + "-" + std::to_string(::getpid()), true},     // held by a live process
      {std::string(host) + "-" + std::to_string(dead), false},          // left behind by a crash
      {"another-machine-12345", true},                                  // held elsewhere: cannot tell
  };
  for (const auto& [target, runs] : cases) {
    SCOPED_TRACE(target.value_or("none"));
    fs::remove(dir / "SingletonLock");
    if (target) fs::create_symlink(*target, dir / "SingletonLock");
    EXPECT_EQ(platform::browser_running(dir.str()), runs);
  }
}

TEST(RemoveGeometry, CardOnChromesWindow) {
  using wizard::geom::centred_physical;
  EXPECT_EQ(centred_physical({-8, -8, 1928, 1048}, 1.0, 440, 0.25), QPoint(740, 256));
  EXPECT_EQ(centred_physical({-8, -8, 1928, 1048}, 1.0, 440, 0.3), QPoint(740, 308));
  EXPECT_EQ(centred_physical({-8, -8, 1928, 1048}, 1.5, 440, 0.25), QPoint(420, 170));
  EXPECT_EQ(centred_physical({-8, -8, 1928, 1048}, 1.5, 440, 0.3), QPoint(420, 205));
  EXPECT_EQ(centred_physical({-1928, -8, -8, 1048}, 1.5, 440, 0.3).x(), -865);
}

}  // namespace
}  // namespace wizard_test
