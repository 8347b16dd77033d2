// Quitting while a job runs, and the tray branch under a desktop that has a tray (the tests of
// WindowTrayX run under Xvfb with a tray host; elsewhere they are skipped).
#include "window_fixture.h"

#include "app/i18n.h"
#include "app/settings.h"
#include "video_dl/net.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace window_test;

namespace {

QString en(const char* key) { return app::S("en", key); }

const json kQuiet = {{"lang", "en"}, {"lang_asked", true}, {"tour_done", true}};

// A window whose job is running: the fake Chrome starts nothing, so the job waits for the helper.
class RunningJob : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_net_ = video_dl::NET;
    world.profiles({{"Default", "Person 1"}});
    world.settings(kQuiet);
    w = make_window();
    world.helper_loaded("Default", w->ext_dir);
    w->e_url->setText("https://www.pinterest.com/olvenstra/board/");
    w->e_folder->setText(QString::fromStdString(out.str()));
    w->show();
  }
  void TearDown() override {
    w.reset();
    video_dl::NET = saved_net_;
  }
  void start_job() {
    w->b_start->click();
    ASSERT_TRUE(w->running());
  }

  World world;
  testsupport::TempDir out{"quit-out"};
  std::unique_ptr<app::Window> w;
  video_dl::NetSetting saved_net_;
};

TEST_F(RunningJob, QuittingAsksFirstThenStopsTheJobAndWaitsForIt) {
  Answerer answers({0, -1, 1});
  start_job();
  w->quit_app();  // Cancel
  w->quit_app();  // Escape
  ASSERT_EQ(answers.seen().size(), 2u);
  EXPECT_EQ(answers.seen()[0].title, en("quit_title"));
  EXPECT_EQ(answers.seen()[0].text, en("quit_running"));
  EXPECT_EQ(answers.seen()[0].buttons, (QStringList{en("wiz_cancel"), en("quit_yes")}));
  EXPECT_TRUE(w->running());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->_really_quit);

  w->quit_app();  // Stop and close
  EXPECT_TRUE(w->_really_quit);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->running()) << "the job's thread has ended before the window quits";
  EXPECT_EQ(world.saved().value("url", ""), "https://www.pinterest.com/olvenstra/board/");
}

// A job whose thread does not end within the quit's wait keeps running while the process ends:
// the process ends at once, without its static destructors (the job would go on using the
// translation table and other static data while they run), and with the settings saved.
TEST_F(RunningJob, AJobThatOutlastsTheQuitsWaitEndsTheProcessWithoutItsStaticDestructors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A folder both processes know: the child runs this test's body again up to the statement below,
  // with the parent's environment.
  std::optional<testsupport::TempDir> own;
  if (!std::getenv("BOARDLIFT_TEST_SHARED")) {
    own.emplace("quit-shared");
    ::setenv("BOARDLIFT_TEST_SHARED", own->str().c_str(), 1);
  }
  const fs::path shared = std::getenv("BOARDLIFT_TEST_SHARED");
  const fs::path marker = shared / "statics-destroyed";
  EXPECT_EXIT(
      {
        // the child's settings go where the parent can read them
        const std::string dir = std::getenv("BOARDLIFT_TEST_SHARED");
        ::setenv("LOCALAPPDATA", dir.c_str(), 1);
        browsers::reload_environment();
        app::reload_environment();
        // a static object whose destructor leaves a mark: it runs only with the static destructors
        struct Mark {
          std::string path;
          ~Mark() { testsupport::write_file(path, "x"); }
        };
        static Mark mark{dir + "/statics-destroyed"};
        start_job();
        // the job's last step outlasts the quit's 8 s wait
        QObject::connect(
            w->worker.get(), &bridge::ExtWorker::human, w->worker.get(),
            [] { std::this_thread::sleep_for(std::chrono::seconds(30)); }, Qt::DirectConnection);
        w->e_url->setText("https://www.pinterest.com/olvenstra/kept/");
        Answerer answers({1});  // yes, quit
        w->quit_app();
        // closing returned: the program's main then returns, and the static destructors run
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("BOARDLIFT_TEST_SHARED");
  EXPECT_FALSE(fs::exists(marker)) << "the static destructors ran while the job was alive";
  const fs::path settings = shared / "Olvenstra/Boardlift/settings.json";
  ASSERT_TRUE(fs::exists(settings));
  EXPECT_EQ(json::parse(testsupport::read_file(settings)).value("url", ""),
            "https://www.pinterest.com/olvenstra/kept/");
}

TEST_F(RunningJob, WithoutATrayClosingTheWindowStopsTheJobWithoutAsking) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray hides the window instead";
  Answerer answers;
  start_job();
  w->close();
  EXPECT_TRUE(answers.seen().empty());
  EXPECT_FALSE(w->running());
}

// ---------------------------------------------------------------- with a system tray

class WindowTrayX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "no system tray on this desktop";
    world.settings(kQuiet);
    w = make_window();
    w->show();
    ASSERT_TRUE(wait_until([&] { return w->isVisible(); }, 5000));
  }
  World world;
  std::unique_ptr<app::Window> w;
};

TEST_F(WindowTrayX, ClosingHidesToTheTrayAndTheIconBringsTheWindowBack) {
  ASSERT_TRUE(w->tray->isVisible());
  w->e_url->setText("https://www.pinterest.com/x/y/");
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->_really_quit);
  EXPECT_TRUE(w->tray->isVisible());
  EXPECT_EQ(world.saved().value("url", ""), "https://www.pinterest.com/x/y/");

  emit w->tray->activated(QSystemTrayIcon::Context);  // the menu's click only opens the menu
  EXPECT_FALSE(w->isVisible());
  emit w->tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(wait_until([&] { return w->isVisible() && !w->isMinimized(); }, 5000));

  w->close();
  EXPECT_FALSE(w->isVisible());
  emit w->tray->messageClicked();  // a click on the balloon
  EXPECT_TRUE(wait_until([&] { return w->isVisible(); }, 5000));
  emit w->tray->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTrayX, ExitFromTheMenuQuitsAndRemovesTheIcon) {
  w->close();
  ASSERT_FALSE(w->isVisible());
  w->act_quit->trigger();
  EXPECT_TRUE(w->_really_quit);
  EXPECT_FALSE(w->tray->isVisible());
}

}  // namespace
