// The wizards' cards under a real window manager. A card closed by it (Alt+F4 on the card, as a
// user presses it) ends the wizard once, with its result, and the main window comes back with
// its helper actions: the install's success card, the removal's "removed" card and a card of a
// run still going. A Chrome that ends at once is said to be gone, and Try again starts it anew; a
// Chrome whose windows this X server does not show brings every step on one card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <signal.h>

#include <cstdio>

#include "app/i18n.h"
#include "browsers/browsers.h"
#include "spotlight/card.h"
#include "support/x/xtools.h"
#include "window_fixture.h"
#include "wizard/wizard.h"

namespace {

namespace fs = std::filesystem;
using window_test::Answerer;
using window_test::wait_until;

class WizardClose : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || winutil::desktop().kind() != "x11") GTEST_SKIP() << "no X display";
    world = std::make_unique<window_test::World>(true);
    world->profiles({{"Default", "Person 1"}});
    world->settings({{"lang", "en"}, {"lang_asked", true}, {"tour_done", true}});
    w = window_test::make_window();
    w->show();
    w->refresh_ext();
  }
  void TearDown() override {
    w.reset();
    world.reset();
    browsers::reload_environment();
  }

  // Alt+F4 on the card, with the card made the active window first, as a user clicks it. A press
  // the window manager lost (the card still shown and active two seconds on) is made once more,
  // as a user would. The run may end meanwhile and take its card along: it is held weakly.
  void alt_f4(spotlight::Card& card) {
    const QPointer<spotlight::Card> c(&card);
    ASSERT_TRUE(wait_until([&] { return c && c->isVisible() && c->winId() != 0; }, 3000));
    const unsigned long id = c->winId();
    ASSERT_TRUE(testsupport::x::activate(id)) << "the card did not become the active window";
    testsupport::x::key(QStringLiteral("alt+F4"));
    if (wait_until([&] { return !c || !c->isVisible(); }, 2000)) return;
    std::printf("user: presses Alt+F4 again, the card is still there\n");
    ASSERT_TRUE(testsupport::x::activate(id)) << "the card did not become the active window again";
    testsupport::x::key(QStringLiteral("alt+F4"));
  }

  // The window is back: shown normally, no wizard, its helper actions live again.
  void expect_window_back() {
    EXPECT_TRUE(wait_until([&] { return w->wizard == nullptr; }, 3000)) << "the wizard stayed set";
    EXPECT_TRUE(wait_until([&] { return !w->isMinimized(); }, 3000)) << "the window stayed minimised";
  }

  std::unique_ptr<window_test::World> world;
  std::unique_ptr<app::Window> w;
};

TEST_F(WizardClose, TheInstallsSuccessCardClosedByTheWindowManagerEndsTheRunOnceWithTrue) {
  w->start_install(false);
  auto* iw = qobject_cast<wizard::InstallWizard*>(w->wizard);
  ASSERT_NE(iw, nullptr);
  QPointer<wizard::InstallWizard> guard(iw);
  QSignalSpy done(iw, &wizard::InstallWizard::finished);
  // The helper shows up loaded and switched on: the success card, with its 4000 ms timer.
  iw->done();
  alt_f4(*iw->card);
  ASSERT_TRUE(wait_until([&] { return done.count() > 0; }, 3000)) << "closing the success card ended nothing";
  EXPECT_TRUE(done.at(0).at(0).toBool());
  expect_window_back();
  // The card's timer comes later and ends nothing more.
  wait_until([] { return false; }, 4500);
  EXPECT_EQ(done.count(), 1);
  // The helper actions work again: the install question opens.
  Answerer answers({0});
  w->b_install->click();
  EXPECT_EQ(answers.seen().size(), 1u) << "the install action did nothing after the closed card";
}

TEST_F(WizardClose, TheRemovedCardClosedByTheWindowManagerEndsTheRunOnceWithTrue) {
  world->helper_loaded("Default", w->ext_dir);
  w->refresh_ext();
  {
    Answerer answers({1});
    w->b_remove->click();
  }
  auto* rw = qobject_cast<wizard::RemoveWizard*>(w->wizard);
  ASSERT_NE(rw, nullptr);
  QSignalSpy done(rw, &wizard::RemoveWizard::finished);
  // The user removes the helper: the next tick shows the "removed" card for 2500 ms.
  fs::remove(world->chrome_root() / "Default/Secure Preferences");
  ASSERT_TRUE(wait_until([&] { return rw->card->body->text() == app::S("en", "rm_done"); }, 3000));
  alt_f4(*rw->card);
  ASSERT_TRUE(wait_until([&] { return done.count() > 0; }, 5000)) << "closing the removed card ended nothing";
  EXPECT_TRUE(done.at(0).at(0).toBool());
  expect_window_back();
  wait_until([] { return false; }, 3000);
  EXPECT_EQ(done.count(), 1);
}

TEST_F(WizardClose, ACardOfARunStillGoingClosedByTheWindowManagerCancelsIt) {
  struct Case {
    const char* name;
    bool remove;
  };
  for (const Case c : {Case{"install", false}, Case{"remove", true}}) {
    SCOPED_TRACE(c.name);
    QObject* wiz = nullptr;
    spotlight::Card* card = nullptr;
    if (c.remove) {
      world->helper_loaded("Default", w->ext_dir);
      w->refresh_ext();
      Answerer answers({1});
      w->b_remove->click();
      auto* rw = qobject_cast<wizard::RemoveWizard*>(w->wizard);
      ASSERT_NE(rw, nullptr);
      wiz = rw;
      card = rw->card.get();
    } else {
      w->start_install(true);
      auto* iw = qobject_cast<wizard::InstallWizard*>(w->wizard);
      ASSERT_NE(iw, nullptr);
      wiz = iw;
      card = iw->card.get();
    }
    QSignalSpy done(wiz, SIGNAL(finished(bool)));
    alt_f4(*card);
    ASSERT_TRUE(wait_until([&] { return done.count() > 0; }, 3000)) << "closing the opening card ended nothing";
    EXPECT_FALSE(done.at(0).at(0).toBool());
    expect_window_back();
    wait_until([] { return false; }, 500);
    EXPECT_EQ(done.count(), 1);
  }
}

TEST_F(WizardClose, AChromeThatEndsAtOnceIsSaidToBeGoneAndTryAgainStartsItAgain) {
  // The stand-in Chrome writes its arguments and ends: no Chrome runs, no window shows.
  w->start_install(true);
  auto* iw = qobject_cast<wizard::InstallWizard*>(w->wizard);
  ASSERT_NE(iw, nullptr);
  QSignalSpy done(iw, &wizard::InstallWizard::finished);
  ASSERT_FALSE(world->wait_launch(5).empty());
  ASSERT_TRUE(wait_until([&] { return iw->card->body->text() == app::S("en", "wiz_gone"); }, 10000))
      << "still: " << iw->card->body->text().toStdString();
  EXPECT_TRUE(iw->card->isVisible());
  // A real click on Try again.
  QPushButton* retry = nullptr;
  for (QPushButton* b : iw->card->buttons)
    if (b->text() == app::S("en", "wiz_retry")) retry = b;
  ASSERT_NE(retry, nullptr);
  iw->card->raise();
  wait_until([] { return false; }, 300);
  testsupport::x::click_at(retry->mapToGlobal(retry->rect().center()));
  EXPECT_FALSE(world->wait_launch(5).empty()) << "Try again started no Chrome";
  EXPECT_TRUE(wait_until([&] { return iw->card->body->text() == app::S("en", "wiz_open"); }, 3000));
  // Still gone: said so again, and Cancel gives the window back.
  ASSERT_TRUE(wait_until([&] { return iw->card->body->text() == app::S("en", "wiz_gone"); }, 10000));
  for (QPushButton* b : iw->card->buttons)
    if (b->text() == app::S("en", "wiz_cancel")) b->click();
  ASSERT_EQ(done.count(), 1);
  EXPECT_FALSE(done.at(0).at(0).toBool());
  expect_window_back();
}

// Chrome runs (it holds its lock) but none of its windows is on this X server, as when it draws
// itself as a native Wayland window: every step comes on one card, and the helper loaded by
// hand ends the run.
TEST_F(WizardClose, AChromeWhoseWindowsCannotBeSeenGetsTheManualCard) {
  const fs::path root = world->chrome_root();
  fs::create_directories(root);
  const fs::path pidfile = world->dir / "unseen.pid";
  testsupport::write_script(world->dir / "bin/google-chrome-stable",
                            "ln -sfn \"$(hostname)-$$\" '" + (root / "SingletonLock").string() + "'\n"
                            "echo $$ > '" + pidfile.string() + "'\n"
                            "exec sleep 60\n");
  w->start_install(true);
  auto* iw = qobject_cast<wizard::InstallWizard*>(w->wizard);
  ASSERT_NE(iw, nullptr);
  QSignalSpy done(iw, &wizard::InstallWizard::finished);
  ASSERT_TRUE(wait_until([&] { return iw->card->body->text().startsWith(app::S("en", "wiz_manual").left(20)); },
                         20000))
      << "still: " << iw->card->body->text().toStdString();
  EXPECT_EQ(iw->state, "manual");
  EXPECT_TRUE(iw->card->body->text().contains(QString::fromStdString(w->ext_dir).toHtmlEscaped()));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(w->ext_dir));
  world->helper_loaded("Default", w->ext_dir);
  ASSERT_TRUE(wait_until([&] { return iw->card->title->text() == app::S("en", "wiz_done_title"); }, 3000));
  for (QPushButton* b : iw->card->buttons)
    if (b->text() == app::S("en", "wiz_close")) b->click();
  ASSERT_EQ(done.count(), 1);
  EXPECT_TRUE(done.at(0).at(0).toBool());
  expect_window_back();
  const int pid = std::atoi(testsupport::read_file(pidfile).c_str());
  if (pid > 0) ::kill(pid, SIGTERM);
}

}  // namespace
