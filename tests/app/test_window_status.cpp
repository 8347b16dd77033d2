// The helper status line and its buttons against Chrome profile files written by the test, the
// tray's menu and the close and quit paths, and the update check's dialogs against a scripted
// answer.
#include "window_fixture.h"

#include "app/i18n.h"
#include "app/meta.h"
#include "app/update.h"
#include "support/qt_print.h"
#include "update_server.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace window_test;

namespace {

// What the status line and the three buttons show.
struct Status {
  QString key;  // the table key whose English text the line shows
  QString colour;
  bool install, remove, reinstall;
  QString reinstall_key;
  int tooltip_lines;
};

QString en(const char* key) { return app::S("en", key); }

class WindowStatus : public ::testing::Test {
 protected:
  void SetUp() override { world.profiles({{"Default", "Me"}}); }

  void expect(app::Window& w, const Status& s) {
    EXPECT_EQ(w.l_ext->text(), en(s.key.toUtf8().constData()));
    EXPECT_EQ(w.l_ext->textFormat(), Qt::RichText);
    EXPECT_EQ(w.l_ext->styleSheet(), "color: " + s.colour + ";");
    EXPECT_EQ(!w.b_install->isHidden(), s.install);
    EXPECT_EQ(!w.b_remove->isHidden(), s.remove);
    EXPECT_EQ(!w.b_reinstall->isHidden(), s.reinstall);
    if (s.reinstall) {
      EXPECT_EQ(w.b_reinstall->text(), en(s.reinstall_key.toUtf8().constData()));
    }
    const QString tip = w.l_ext->toolTip();
    EXPECT_EQ(tip.isEmpty() ? 0 : int(tip.count('\n')) + 1, s.tooltip_lines) << tip.toStdString();
    EXPECT_FALSE(tip.contains('<'));
  }

  World world;
};

TEST_F(WindowStatus, FollowsTheProfileFiles) {
  auto w = make_window();
  w->cfg["lang"] = "en";
  w->lang = "en";
  const std::string folder = w->ext_dir;

  struct Case {
    const char* name;
    std::function<void()> arrange;
    Status want;
  } cases[] = {
      {"nothing loaded", [] {}, {"ext_none", "#ffb4b4", true, false, false, "", 0}},
      {"enabled", [&] { world.helper_loaded("Default", folder, 1); },
       {"ext_ok", "#6ee7a0", false, true, true, "reinstall_btn", 0}},
      {"switched off", [&] { world.helper_loaded("Default", folder, 0); },
       {"ext_off", "#ffd98a", false, true, true, "reinstall_btn", 0}},
      {"a changed file",
       [&] {
         world.helper_loaded("Default", folder, 1);
         testsupport::write_file(std::filesystem::path(folder) / "content.js", "// <changed> by someone\n");
       },
       {"ext_update", "#ffd98a", false, true, true, "update_btn", 1}},
      {"switched off and changed, plus an extra file",
       [&] {
         world.helper_loaded("Default", folder, 0);
         testsupport::write_file(std::filesystem::path(folder) / "extra<b>.js", "x");
       },
       {"ext_update", "#ffd98a", false, true, true, "update_btn", 2}},
      {"loaded from another folder only",
       [&] {
         w->ext_timer->stop();
         std::filesystem::remove(std::filesystem::path(folder) / "extra<b>.js");
         browsers::prepare_extension(app::EXT_SRC, true);
         const auto shipped = json::parse(testsupport::read_file(std::filesystem::path(app::EXT_SRC) / "manifest.json"));
         const json entry = {{"path", (world.dir / "elsewhere").string()},
                             {"location", 4},
                             {"state", 1},
                             {"manifest", {{"name", shipped["name"]}}}};
         testsupport::write_file(world.chrome_root() / "Default" / "Secure Preferences",
                                 json{{"extensions", {{"settings", {{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", entry}}}}}}.dump());
       },
       {"ext_none", "#ffb4b4", true, false, true, "update_btn", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    w->refresh_ext();
    expect(*w, c.want);
  }
}

TEST_F(WindowStatus, IssueLinesKeepTheirDetailTheTooltipDropsTags) {
  auto w = make_window();
  w->lang = "en";
  browsers::ExtensionInfo rec;
  rec.state = "enabled";
  rec.issues = {{"file_modified", "a<b>c.js"}, {"manifest_permissions", "ignored"}, {"no_such_code", "x"}};
  const QStringList lines = w->issue_lines(rec);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], app::fill(en("iss_file_modified"), {{"d", "a<b>c.js"}}));
  EXPECT_EQ(lines[1], en("iss_manifest_permissions"));
  EXPECT_EQ(lines[2], "iss_no_such_code");  // a code the table lacks shows as its key
}

TEST_F(WindowStatus, FrozenWhileAWizardRunsAndTheTimerCatchesUp) {
  auto w = make_window();
  w->lang = "en";
  w->refresh_ext();
  ASSERT_EQ(w->l_ext->text(), en("ext_none"));
  QObject fake_wizard;
  w->wizard = &fake_wizard;
  world.helper_loaded("Default", w->ext_dir, 1);
  w->refresh_ext();
  EXPECT_EQ(w->l_ext->text(), en("ext_none"));
  EXPECT_EQ(w->info.state, "none");  // not even inspected
  w->wizard = nullptr;
  // the 2500 ms tick redraws by itself
  EXPECT_TRUE(wait_until([&] { return w->l_ext->text() == en("ext_ok"); }, 4000));
}

// Files at rest are not read again on every tick; any change to them is.
TEST_F(WindowStatus, AProfileAtRestIsReadAgainWhenItChanges) {
  auto w = make_window();
  w->lang = "en";
  w->ext_timer->stop();
  namespace fs = std::filesystem;
  auto age = [&](std::chrono::seconds by) {
    const auto when = fs::file_time_type::clock::now() - by;
    for (const char* f : {"Secure Preferences", "Preferences"})
      if (fs::exists(world.chrome_root() / "Default" / f)) fs::last_write_time(world.chrome_root() / "Default" / f, when);
    for (const std::string& d : {w->ext_dir, app::EXT_SRC}) {
      fs::last_write_time(d, when);
      for (const auto& e : fs::directory_iterator(d)) fs::last_write_time(e.path(), when);
    }
  };
  world.helper_loaded("Default", w->ext_dir, 1);
  age(std::chrono::seconds(60));
  w->refresh_ext();
  EXPECT_EQ(w->l_ext->text(), en("ext_ok"));
  world.helper_loaded("Default", w->ext_dir, 0);  // the same size, rewritten in place
  age(std::chrono::seconds(30));
  w->refresh_ext();
  EXPECT_EQ(w->l_ext->text(), en("ext_off"));
  testsupport::write_file(std::filesystem::path(w->ext_dir) / "content.js", "changed");
  age(std::chrono::seconds(20));
  w->refresh_ext();
  EXPECT_EQ(w->l_ext->text(), en("ext_update"));
  std::filesystem::remove(world.chrome_root() / "Default" / "Secure Preferences");
  w->refresh_ext();
  EXPECT_EQ(w->l_ext->text(), en("ext_none"));
}

// Gives a reader waiting on the pipe (if one is) the text and the end of the file. Opened
// for reading and writing, the pipe never waits for its other end.
namespace {
void feed_pipe(const std::filesystem::path& pipe, const std::string& text = "{}") {
  const int fd = ::open(pipe.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  ::close(fd);
}
}  // namespace

// Chrome rewrites its settings files every few seconds while the user browses: the timer's tick
// reads them without holding up the event loop. Here "Preferences" is a pipe whose writer waits
// for the event loop to have run through many ticks; a tick that read the files itself would wait
// for the writer instead, until the writer gave up.
TEST_F(WindowStatus, TheTickReadsChangedFilesWhileTheEventLoopRuns) {
  namespace fs = std::filesystem;
  auto w = make_window();
  w->lang = "en";
  w->ext_timer->stop();
  world.helper_loaded("Default", w->ext_dir, 1);
  w->refresh_ext();
  ASSERT_EQ(w->l_ext->text(), en("ext_ok"));

  const fs::path prefs = world.chrome_root() / "Default" / "Preferences";
  const fs::path pipe = world.dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_hard_link(pipe, prefs);
  world.helper_loaded("Default", w->ext_dir, 0);  // switched off meanwhile
  std::atomic<bool> loop_ran{false}, gave_up{false};
  std::thread writer([&] {
    for (int i = 0; i < 500 && !loop_ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gave_up = !loop_ran;
    feed_pipe(pipe);
  });
  w->ext_timer->start(20);
  int ticks = 0;
  QTimer count;
  QObject::connect(&count, &QTimer::timeout, [&] { ++ticks; });
  count.start(5);
  wait_until([&] { return ticks >= 40; }, 3000);
  w->ext_timer->stop();
  // Later readers find a plain file; the one waiting on the pipe gets its text now.
  testsupport::write_file(world.dir / "prefs.tmp", "{}");
  fs::rename(world.dir / "prefs.tmp", prefs);
  loop_ran = true;
  writer.join();
  EXPECT_FALSE(gave_up) << "a tick waited for the file";
  EXPECT_TRUE(wait_until([&] { return !w->_status_reading(); }, 5000));
  EXPECT_EQ(w->l_ext->text(), en("ext_off"));
  EXPECT_EQ(w->info.state, "disabled");
}

// An answer of the tick's reader that arrives after a fresher inspection is dropped.
TEST_F(WindowStatus, AnOlderAnswerOfTheTickLosesToAFresherInspection) {
  namespace fs = std::filesystem;
  auto w = make_window();
  w->lang = "en";
  w->ext_timer->stop();
  const fs::path secure = world.chrome_root() / "Default" / "Secure Preferences";
  world.helper_loaded("Default", w->ext_dir, 1);
  const std::string switched_on = testsupport::read_file(secure);
  world.helper_loaded("Default", w->ext_dir, 0);
  const std::string switched_off = testsupport::read_file(secure);
  fs::remove(secure);
  const fs::path pipe = world.dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_hard_link(pipe, secure);
  w->_refresh_ext_tick();  // its reader now waits on the pipe
  EXPECT_TRUE(w->_status_reading());
  // Meanwhile the user switches the helper on, and a fresh look (as the job's start takes) sees it.
  testsupport::write_file(world.dir / "secure.tmp", switched_on);
  fs::rename(world.dir / "secure.tmp", secure);
  w->refresh_ext();
  ASSERT_EQ(w->l_ext->text(), en("ext_ok"));
  // The older reading ends with the helper switched off: the line stays as it is.
  feed_pipe(pipe, switched_off);
  wait_until([] { return false; }, 300);
  EXPECT_EQ(w->l_ext->text(), en("ext_ok"));
  EXPECT_EQ(w->info.state, "enabled");
}

TEST_F(WindowStatus, AnEmptyProfileListInspectsDefault) {
  auto w = make_window();
  w->c_profile->clear();
  world.helper_loaded("Default", w->ext_dir, 1);
  EXPECT_EQ(w->ext_state(), "enabled");
}

// ---------------------------------------------------------------- tray and quitting

TEST(WindowTray, MenuEntriesInBothLanguages) {
  World world;
  auto w = make_window();
  ASSERT_NE(w->tray, nullptr);
  EXPECT_EQ(w->tray->toolTip(), QString::fromUtf8("Olvenstra — Boardlift"));
  const QList<QAction*> acts = w->tray->contextMenu()->actions();
  ASSERT_EQ(acts.size(), 4);
  EXPECT_TRUE(acts[2]->isSeparator());
  for (const char* lang : {"en", "fa"}) {
    w->lang = lang;
    w->apply_lang();
    EXPECT_EQ(acts[0]->text(), app::S(lang, "tray_open"));
    EXPECT_EQ(acts[1]->text(), app::S(lang, "tray_stop"));
    EXPECT_EQ(acts[3]->text(), app::S(lang, "tray_quit"));
  }
  EXPECT_EQ(w->tray->toolTip(), QString::fromUtf8("Olvenstra — Boardlift"));
}

// Without a tray host (the offscreen platform has none) closing quits: the form is saved.
TEST(WindowTray, WithoutATrayClosingQuitsAndSavesTheForm) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  World world;
  auto w = make_window();
  w->show();
  w->e_url->setText("https://www.pinterest.com/a/b/");
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(world.saved().value("url", ""), "https://www.pinterest.com/a/b/");
  // hiding to the tray only minimises here
  w->show();
  w->hide_to_tray(true);
  EXPECT_TRUE(w->isMinimized());
}

TEST(WindowTray, ExitWithoutAJobQuitsAtOnce) {
  World world;
  Answerer answers;
  auto w = make_window();
  w->show();
  w->quit_app();
  EXPECT_TRUE(answers.seen().empty());
  EXPECT_TRUE(w->_really_quit);
  EXPECT_FALSE(w->isVisible());
}

// ---------------------------------------------------------------- update dialogs

// Records what the window hands to the desktop's opener instead of opening it.
class Opened : public QObject {
  Q_OBJECT
 public:
  Opened() {
    for (const char* s : {"http", "https", "file"}) QDesktopServices::setUrlHandler(s, this, "open");
  }
  ~Opened() override {
    for (const char* s : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(s);
  }
  QList<QUrl> urls;
  QList<QByteArray> bytes;  // what an opened file held at that moment (empty for anything else)
 public slots:
  void open(const QUrl& url) {
    urls << url;
    QFile f(url.toLocalFile());
    bytes << (url.isLocalFile() && QFileInfo(f).isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
  }
};

TEST(WindowUpdate, AnswersAndTheirDialogs) {
  World world;
  struct Case {
    const char* name;
    QVariant info;
    std::deque<int> answers;
    QString text;          // the one dialog's text
    QString stored_post;   // post_url in the settings afterwards ("" none)
    QStringList opened;    // addresses handed to the browser
  };
  const QString v = QString::fromLatin1(app::VERSION);
  auto upd_new = [&](const QString& n) { return app::fill(en("upd_new"), {{"new", n}, {"cur", v}}); };
  const QString none = app::fill(en("upd_none"), {{"v", v}});
  const Case cases[] = {
      {"failed", QVariant(), {}, en("upd_unavailable"), "", {}},
      {"a list", QVariantList{1}, {}, en("upd_unavailable"), "", {}},
      {"no version, a post_url", QVariantMap{{"post_url", "https://x.example/p"}}, {}, en("upd_unavailable"), "", {}},
      {"version 0", QVariantMap{{"version", 0}, {"post_url", "https://x.example/p"}}, {}, en("upd_unavailable"), "", {}},
      {"equal", QVariantMap{{"version", "1.3.0"}, {"post_url", "https://x.example/p"}}, {}, none,
       "https://x.example/p", {}},
      {"shorter", QVariantMap{{"version", "1.3"}}, {}, none, "", {}},
      {"no digits", QVariantMap{{"version", "abc"}}, {}, none, "", {}},
      {"newer, cancelled", QVariantMap{{"version", "1.3.0-rc2"}, {"post_url", "https://x.example/p"}}, {0},
       upd_new("1.3.0-rc2"), "https://x.example/p", {}},
      {"newer, closed", QVariantMap{{"version", "1.3.0.0"}}, {-1}, upd_new("1.3.0.0"), "", {}},
      {"newer, a page", QVariantMap{{"version", "1.4"}, {"post_url", "https://x.example/p"}}, {1}, upd_new("1.4"),
       "https://x.example/p", {"https://x.example/p"}},
      {"newer, an .msi", QVariantMap{{"version", "1.4"}, {"download_url", "https://x.example/a.msi"}}, {1},
       upd_new("1.4"), "", {"https://x.example/a.msi"}},
      {"newer, an unsafe address", QVariantMap{{"version", "1.4"}, {"download_url", "file:///etc/passwd"},
                                               {"post_url", "javascript:alert(1)"}},
       {1}, upd_new("1.4"), "", {QString::fromUtf8(app::meta::PRODUCT_URL)}},
      {"newer, markup in the version", QVariantMap{{"version", "2<b>x</b>"}}, {0}, upd_new("2&lt;b&gt;x&lt;/b&gt;"),
       "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.settings({{"lang", "en"}});
    auto w = make_window();
    Opened opened;
    Answerer answers(c.answers);
    w->_update_result(c.info);
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, en("update"));
    EXPECT_EQ(answers.seen()[0].text, c.text);
    EXPECT_EQ(QString::fromStdString(world.saved().value("post_url", "")), c.stored_post);
    QStringList got;
    for (const QUrl& u : opened.urls) got << u.toString();
    EXPECT_EQ(got, c.opened);
  }
}

TEST(WindowUpdate, AFailedDownloadOpensTheAddressADownloadIsNeverStartedHere) {
  World world;
  world.settings({{"lang", "en"}});
  auto w = make_window();
  Opened opened;
  Answerer answers;
  w->opened(QVariant(), "https://x.example/SETUP.EXE");
  EXPECT_TRUE(answers.seen().empty());
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0].toString(), "https://x.example/SETUP.EXE");

  // a downloaded program is not started on this system: its folder is shown, with a message;
  // its signature is checked on a thread of its own, since the check may wait on the network
  opened.urls.clear();
  testsupport::TempDir tmp("upd");
  const QString path = QString::fromStdString((tmp / "SETUP.EXE").string());
  testsupport::write_file(tmp / "SETUP.EXE", "MZ");
  const auto threads = w->_threads.size();
  w->opened(path, "https://x.example/SETUP.EXE");
  EXPECT_TRUE(answers.seen().empty()) << "the check ran on the GUI thread";
  EXPECT_EQ(w->_threads.size(), threads + 1);
  EXPECT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 10000));
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_TRUE(answers.seen()[0].text.contains("SETUP.EXE"));
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(QString::fromStdString(tmp.str())));
}

TEST(WindowUpdate, ChecksAndDownloadsEachKeepAFetch) {
  World world;
  auto w = make_window();
  app::set_api_for_tests("http://127.0.0.1:9/none");  // refused at once: every check fails
  Answerer answers;
  for (int i = 0; i < 3; ++i) w->check_update();
  EXPECT_EQ(w->_threads.size(), 3);
  EXPECT_TRUE(wait_until([&] { return answers.seen().size() == 3; }, 10000));
  for (const auto& s : answers.seen()) EXPECT_EQ(s.text, app::S(w->lang, "upd_unavailable"));
  EXPECT_EQ(w->_threads.size(), 3);
  app::set_api_for_tests(QString());
}

// The whole way through the window against a local HTTPS update server: the check, the offer,
// the download into the temporary folder, and on this system only the folder shown.
TEST(WindowUpdate, CheckOfferAndDownloadThroughTheWindow) {
  World world;
  world.settings({{"lang", "en"}});
  testsupport::TempDir tmp("upd-tmp");
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.str());
  update_test::LocalHttps server;
  const QByteArray setup(200000, 'S');
  server.replies["/dl/Boardlift%20Setup.exe"] = {update_test::http(200, setup)};
  const QString base = server.start();
  const QString info = QString(R"({"version": "1.4.0", "download_url": "%1/dl/Boardlift%20Setup.exe?from=app",)"
                               R"( "post_url": "https://x.example/boardlift"})")
                           .arg(base);
  // the info answer is served from a second server made once the address is known
  update_test::LocalHttps api;
  api.replies["/wp-json/olvenstra/v1/app/boardlift"] = {update_test::http(200, info.toUtf8())};
  app::set_api_for_tests(api.start() + "/wp-json/olvenstra/v1/app/boardlift");

  auto w = make_window();
  Opened opened;
  Answerer answers({1, 0});
  w->b_upd->click();
  ASSERT_TRUE(wait_until([&] { return answers.seen().size() == 2; }, 20000));
  app::set_api_for_tests(QString());
  EXPECT_EQ(answers.seen()[0].text, app::fill(en("upd_new"), {{"new", "1.4.0"}, {"cur", app::VERSION}}));
  EXPECT_EQ(QString::fromStdString(world.saved().value("post_url", "")), "https://x.example/boardlift");
  // saved in a folder of its own inside the temporary folder
  QStringList own;
  for (const QString& d : QDir(QString::fromStdString(tmp.str())).entryList({"boardlift-update-*"}, QDir::Dirs))
    if (!d.startsWith("boardlift-update-tls-")) own << d;  // not the test server's certificate
  ASSERT_EQ(own.size(), 1);
  const QString folder = QString::fromStdString((tmp / own[0].toStdString()).string());
  EXPECT_EQ(QByteArray::fromStdString(testsupport::read_file((folder + "/Boardlift%20Setup.exe").toStdString())),
            setup);
  EXPECT_TRUE(answers.seen()[1].text.contains("Boardlift%20Setup.exe"));
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(folder));  // the folder, never the file
  api.stop();
  server.stop();
  EXPECT_EQ(api.seen_ua["/wp-json/olvenstra/v1/app/boardlift"], "Olvenstra-boardlift/1.3.0");
}

// Two offers of the same file accepted at once: the second download ends while the first one's
// "downloaded" box is open. Each keeps a file of its own, and the file started holds the bytes
// that were checked. The system's check is played by the test: it reads the file it is given,
// and only the publisher's bytes pass.
TEST(WindowUpdate, TheFileStartedHoldsTheBytesChecked) {
  World world;
  world.settings({{"lang", "en"}});
  testsupport::TempDir tmp("upd-tmp");
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.str());
  update_test::LocalHttps first, second;
  first.replies["/dl/SETUP.EXE"] = {update_test::http(200, "SIGNED-BY-PUBLISHER")};
  second.replies["/dl/SETUP.EXE"] = {update_test::http(200, "SOMETHING-ELSE"), 1500};  // ends later
  const QString one = first.start() + "/dl/SETUP.EXE", two = second.start() + "/dl/SETUP.EXE";
  std::mutex m;
  std::map<std::string, std::string> checked;  // path -> the bytes the check read
  app::set_update_start_for_tests(
      [&](const std::string& path) {
        const std::string bytes = testsupport::read_file(path);
        std::lock_guard lock(m);
        checked[path] = bytes;
        return bytes == "SIGNED-BY-PUBLISHER" ? platform::Signature::valid : platform::Signature::invalid;
      },
      true);

  auto w = make_window();
  Opened opened;
  Answerer answers({1, 1, 0, 0});
  // the first "downloaded" box stays open until the second download has been shown
  answers.hold_while([&](const Shown& s) { return s.text == en("upd_downloaded") && opened.urls.isEmpty(); });
  w->_update_result(QVariantMap{{"version", "9.0"}, {"download_url", one}});
  w->_update_result(QVariantMap{{"version", "9.0"}, {"download_url", two}});
  ASSERT_TRUE(wait_until([&] { return answers.seen().size() == 4 && opened.urls.size() == 2; }, 20000));
  app::set_update_start_for_tests(nullptr, false);
  first.stop();
  second.stop();

  // the second file did not pass: its folder was shown, over the first one's open box
  const QString other_folder = opened.urls[0].toLocalFile();
  EXPECT_EQ(answers.seen()[2].text, app::fill(en("upd_unsigned"), {{"path", other_folder + "/SETUP.EXE"}}));
  EXPECT_EQ(answers.seen()[3].text, en("upd_downloaded"));
  ASSERT_TRUE(opened.urls[1].isLocalFile());
  const QString started = opened.urls[1].toLocalFile();
  EXPECT_EQ(opened.bytes[1], "SIGNED-BY-PUBLISHER") << "the file started is not the one checked";
  EXPECT_EQ(checked[started.toStdString()], "SIGNED-BY-PUBLISHER");
  // two files, each in a folder of its own inside the temporary folder, open to this user alone
  const QString started_folder = QFileInfo(started).absolutePath();
  EXPECT_NE(started_folder, other_folder);
  for (const QString& f : {started_folder, other_folder}) {
    EXPECT_EQ(QFileInfo(f).absolutePath(), QString::fromStdString(tmp.str()));
    EXPECT_EQ(QFileInfo(f).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                            QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions()) << f.toStdString();
  }
  EXPECT_EQ(testsupport::read_file(started.toStdString()), "SIGNED-BY-PUBLISHER");
  EXPECT_EQ(testsupport::read_file((other_folder + "/SETUP.EXE").toStdString()), "SOMETHING-ELSE");
}

TEST(WindowAbout, ShowsTheVersion) {
  World world;
  world.settings({{"lang", "en"}});
  auto w = make_window();
  Answerer answers;
  w->about();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, en("about"));
  EXPECT_TRUE(answers.seen()[0].text.contains(QString::fromLatin1(app::VERSION)));
}

}  // namespace

#include "test_window_status.moc"
