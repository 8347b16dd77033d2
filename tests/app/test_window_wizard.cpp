// The window's install, remove and reinstall actions: their questions, the one wizard at a time,
// the window minimised while it runs, and the install that follows a completed removal. The
// wizards run on the fake desktop, so nothing of the real screen is touched.
#include "window_fixture.h"

#include "app/i18n.h"
#include "support/fake_desktop.h"
#include "wizard/wizard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace window_test;

namespace {

QString en(const char* key) { return app::S("en", key); }

class WindowWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    world.profiles({{"Default", "Me"}});
    world.settings({{"lang", "en"}, {"lang_asked", true}, {"tour_done", true}});  // no first-run questions
    winutil::use_desktop(&desk);
    w = make_window();
    w->cfg["lang"] = "en";
    w->lang = "en";
    w->apply_lang();
    w->show();
  }
  void TearDown() override {
    w.reset();
    winutil::use_desktop(nullptr);
  }
  void helper_loaded() { world.helper_loaded("Default", w->ext_dir); }
  wizard::InstallWizard* install() const { return qobject_cast<wizard::InstallWizard*>(w->wizard); }
  wizard::RemoveWizard* remove() const { return qobject_cast<wizard::RemoveWizard*>(w->wizard); }
  // The user removes the helper: the remove wizard's next tick sees it gone, and its card's OK
  // ends it.
  void removal_seen() {
    fs::remove(world.chrome_root() / "Default/Secure Preferences");
    remove()->tick();
    remove()->_ok();
  }

  test::FakeDesktop desk;
  World world;
  std::unique_ptr<app::Window> w;
};

TEST_F(WindowWizard, InstallAsksHowThenRunsOneWizardWithTheWindowMinimised) {
  struct Case {
    int answer;
    bool starts, auto_mode;
  };
  for (const Case& c : {Case{2, true, true}, Case{1, true, false}, Case{0, false, false}, Case{-1, false, false}}) {
    SCOPED_TRACE(c.answer);
    Answerer answers({c.answer});
    w->b_install->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, en("choose_title"));
    EXPECT_EQ(answers.seen()[0].buttons,
              (QStringList{en("wiz_cancel"), en("choose_manual"), en("choose_auto")}));
    ASSERT_EQ(install() != nullptr, c.starts);
    if (!c.starts) continue;
    EXPECT_EQ(install()->auto_, c.auto_mode);
    EXPECT_EQ(install()->profile, "Default");
    EXPECT_EQ(install()->ext_dir, QString::fromStdString(w->ext_dir));
    EXPECT_EQ(install()->_t("wiz_step1"), en("wiz_step1"));
    EXPECT_TRUE(w->isMinimized());
    EXPECT_EQ(world.wait_launch(5), (std::vector<std::string>{"--profile-directory=Default", "about:blank"}));
    // While it runs every action is ignored, without a question.
    w->install_help();
    w->remove_help(true);
    w->reinstall_help();
    w->start_install(true);
    EXPECT_EQ(answers.seen().size(), 1u);
    // Cancelled: the window comes back and nothing follows.
    install()->cancel();
    EXPECT_EQ(w->wizard, nullptr);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_FALSE(wait_until([&] { return w->wizard != nullptr; }, 500));
  }
}

TEST_F(WindowWizard, InstallRefreshesTheHelperFolderFromTheShippedCopy) {
  const fs::path extra = fs::path(w->ext_dir) / "left-over.js";
  testsupport::write_file(extra, "x");
  w->start_install(false);
  EXPECT_FALSE(fs::exists(extra));
  install()->cancel();
}

TEST_F(WindowWizard, RemoveWithNothingToRemove) {
  {
    Answerer answers({0});
    w->b_remove->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, en("remove_none"));
    EXPECT_EQ(w->wizard, nullptr);
  }
  {
    // As the first half of a reinstall the install question follows.
    Answerer answers({0, 0});
    w->remove_help(true);
    ASSERT_EQ(answers.seen().size(), 2u);
    EXPECT_EQ(answers.seen()[1].title, en("choose_title"));
    EXPECT_EQ(w->wizard, nullptr);
  }
}

TEST_F(WindowWizard, RemoveAsksFirstAndHandsTheHelpersIdToTheWizard) {
  helper_loaded();
  {
    Answerer answers({0});
    w->b_remove->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].text, en("remove_text"));
    EXPECT_EQ(answers.seen()[0].buttons, (QStringList{en("wiz_cancel"), en("wiz_close")}));
    EXPECT_EQ(w->wizard, nullptr);
  }
  Answerer answers({1});
  w->b_remove->click();
  ASSERT_NE(remove(), nullptr);
  EXPECT_EQ(remove()->ext_id, QString("abcdefghabcdefghabcdefghabcdefgh"));
  EXPECT_TRUE(w->isMinimized());
  removal_seen();  // a plain removal is not followed by anything
  EXPECT_EQ(w->wizard, nullptr);
  EXPECT_FALSE(w->isMinimized());
  EXPECT_FALSE(wait_until([&] { return w->wizard != nullptr; }, 600));
}

TEST_F(WindowWizard, ReinstallWithoutTheHelperAsksTheInstallQuestionAtOnce) {
  Answerer answers({0});
  w->reinstall_help();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, en("choose_title"));
}

TEST_F(WindowWizard, ReinstallIsARemovalFollowedByAnInstall) {
  helper_loaded();
  Answerer answers({1});  // "I'll install it myself"
  w->b_reinstall->click();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, en("reinstall_title"));
  EXPECT_EQ(answers.seen()[0].buttons, (QStringList{en("wiz_cancel"), en("choose_manual"), en("upd_auto")}));
  ASSERT_NE(remove(), nullptr);  // no removal question in a reinstall
  removal_seen();
  EXPECT_EQ(w->wizard, nullptr);
  EXPECT_FALSE(w->isMinimized());
  // 300 ms later the install, in the mode chosen, without another question.
  ASSERT_TRUE(wait_until([&] { return install() != nullptr; }, 5000));
  EXPECT_FALSE(install()->auto_);
  EXPECT_EQ(answers.seen().size(), 1u);
  EXPECT_FALSE(w->_next_auto.has_value());
  install()->cancel();
}

TEST_F(WindowWizard, ACancelledRemovalStartsNoInstallAndKeepsTheChosenMode) {
  helper_loaded();
  Answerer answers({2});
  w->reinstall_help();
  ASSERT_NE(remove(), nullptr);
  remove()->cancel();
  EXPECT_FALSE(wait_until([&] { return w->wizard != nullptr; }, 600));
  EXPECT_EQ(w->_next_auto, true);
  // The next follow-up install uses it without asking.
  w->remove_help(true);
  ASSERT_NE(remove(), nullptr);
  removal_seen();
  ASSERT_TRUE(wait_until([&] { return install() != nullptr; }, 5000));
  EXPECT_TRUE(install()->auto_);
  install()->cancel();
}

TEST_F(WindowWizard, AFollowUpInstallWithoutAChosenModeAsks) {
  helper_loaded();
  w->remove_help(true);  // as the job start does
  ASSERT_NE(remove(), nullptr);
  Answerer answers({0});
  removal_seen();
  ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 5000));
  EXPECT_EQ(answers.seen()[0].title, en("choose_title"));
}

TEST_F(WindowWizard, TheReinstallOfAHelperWithIssuesIsAnUpdate) {
  helper_loaded();
  testsupport::write_file(fs::path(w->ext_dir) / "extra.js", "x");  // differs from the shipped copy
  Answerer answers({0});
  w->reinstall_help();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, en("upd_title"));
  EXPECT_EQ(w->wizard, nullptr);
}

// A question's own event loop runs whatever else comes meanwhile, such as the install offered at
// the end of a job without the helper. When a wizard starts from there, the question that was
// open starts none of its own once answered: at most one wizard runs.
TEST_F(WindowWizard, AWizardStartedWhileAQuestionIsOpenIsTheOnlyOne) {
  struct Case {
    const char* name;
    std::function<void(app::Window&)> ask;
    int answer;  // the answer to the question that was open
  } cases[] = {
      {"removal question", [](app::Window& win) { win.b_remove->click(); }, 1},
      {"reinstall question", [](app::Window& win) { win.b_reinstall->click(); }, 2},
      {"install question", [](app::Window& win) { win.b_install->click(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->_next_auto.reset();
    if (std::string(c.name) == "install question")
      fs::remove(world.chrome_root() / "Default/Secure Preferences");
    else
      helper_loaded();
    w->refresh_ext();
    // The nested offer comes first, while the question waits: answered "I'll install it myself".
    QTimer::singleShot(0, w.get(), [this] { w->install_help(); });
    Answerer answers({1, c.answer});
    c.ask(*w);
    ASSERT_EQ(answers.seen().size(), 2u);
    EXPECT_EQ(answers.seen()[0].title, en("choose_title"));
    ASSERT_NE(install(), nullptr) << "the wizard started from the nested offer";
    EXPECT_FALSE(install()->auto_);
    EXPECT_EQ(w->findChildren<wizard::RemoveWizard*>().size(), 0);
    EXPECT_EQ(w->findChildren<wizard::InstallWizard*>().size(), 1);
    EXPECT_FALSE(w->_next_auto.has_value()) << "no mode kept for an install that will not follow";
    install()->cancel();
    EXPECT_EQ(w->wizard, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the ended wizard goes
    ASSERT_TRUE(w->findChildren<wizard::InstallWizard*>().isEmpty());
  }
}

}  // namespace
