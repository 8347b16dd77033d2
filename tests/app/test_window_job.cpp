// The window's job control: the form's checks and their messages, a job played through the
// real bridge (the test is the helper extension, a loopback server the media hosts), the
// progress shown, Stop, the summary's texts and buttons and the review prompt's counting.
#include "window_fixture.h"

#include "bridge_client.h"

#include "app/i18n.h"
#include "app/meta.h"
#include "support/http_server.h"
#include "support/qt_print.h"
#include "video_dl/net.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QWindow>


using namespace window_test;

namespace {

QString en(const char* key) { return app::S("en", key); }

// The helper extension's side of the bridge, spoken over loopback HTTP.
struct Ext {
  int port = 0;
  std::string token;

  json call(const std::string& method, const std::string& path, const json& body = nullptr) {
    const bridge_client::Answer a = bridge_client::call(port, token, method, path, body);
    EXPECT_EQ(a.rc, CURLE_OK) << path;
    EXPECT_EQ(a.status, 200) << path << " " << a.body;
    return json::parse(a.body, nullptr, false);
  }
};

const json kQuiet = {{"lang", "en"}, {"lang_asked", true}, {"tour_done", true}};

class WindowJob : public ::testing::Test {
 protected:
  void SetUp() override {
    world.profiles({{"Default", "Person 1"}});
    // no first-run question during these tests
    world.settings(kQuiet);
    saved_net_ = video_dl::NET;
  }
  void TearDown() override { video_dl::NET = saved_net_; }

  // A window whose form is filled for a job whose pictures come from the media server, with
  // the helper installed and switched on.
  std::unique_ptr<app::Window> ready_window(int limit = 0) {
    auto w = make_window();
    world.helper_loaded("Default", w->ext_dir);
    w->e_url->setText("  https://www.pinterest.com/olvenstra/board/ ");
    w->e_folder->setText(QString::fromStdString(out.str()));
    w->s_limit->setValue(limit);
    w->s_delay->setValue(0);
    w->c_proxy->setCurrentIndex(2);
    w->e_proxy->setText(QString::fromStdString(media.authority()));
    w->show();
    QCoreApplication::processEvents();
    return w;
  }

  // Clicks Start and returns the extension's side of the job that Chrome was opened for.
  std::optional<Ext> start(app::Window& w) {
    w.b_start->click();
    const auto args = world.wait_launch(20);
    if (args.size() != 2) return std::nullopt;
    const auto at = args[1].find("#olvenstra=");
    if (at == std::string::npos) return std::nullopt;
    const std::string frag = args[1].substr(at + 11);
    const auto colon = frag.find(':');
    return Ext{std::stoi(frag.substr(0, colon)), frag.substr(colon + 1)};
  }

  void picture(const std::string& name, const std::string& body) {
    testsupport::Reply r;
    r.body = body;
    r.content_type = "image/jpeg";
    media.set("http://i.pinimg.com/originals/" + name, r);
  }

  static QStringList log_lines(app::Window& w) {
    QStringList out;
    for (QTextBlock b = w.logbox->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
  }

  World world;
  testsupport::HttpServer media;
  testsupport::TempDir out{"window-out"};
  video_dl::NetSetting saved_net_;
};

}  // namespace

TEST(ServiceLink, HostDecides) {
  struct Case {
    const char* link;
    bool ok;
  } cases[] = {
      {"https://www.pinterest.com/user/board/", true},
      {"http://pinterest.com/pin/123/", true},
      {"www.pinterest.co.uk/user/board/", true},
      {"pinterest.de/pin/1/", true},
      {"https://fr.pinterest.fr/x/", true},
      {"https://pinterest.com.au/x/", true},
      {"https://WWW.PINTEREST.COM/x/", true},
      {"https://www.pinterest.com./x/", true},
      {"https://evil.example/?q=pinterest.x", false},
      {"https://evilpinterest.com/board/", false},
      {"https://pinterest.com.evil.example/", false},
      {"https://pinterest.evil/", false},
      {"https://www.pinterest.com@evil.example/", false},
      {"user@www.pinterest.com/user/board/", false},
      {"https://user:secret@www.pinterest.com/pin/1/", false},
      {"https://:@www.pinterest.com/pin/1/", false},
      {"https://@www.pinterest.com/pin/1/", false},
      {"https://www.pinterest.com/pin/1/?from=a@b", true},
      {"ftp://www.pinterest.com/x/", false},
      {"javascript:alert('pinterest.com')", false},
      {"file:///home/pinterest.com/", false},
      {"", false},
      {"pinterest", false},
  };
  for (const Case& c : cases) EXPECT_EQ(app::is_service_link(c.link), c.ok) << c.link;
}

TEST(HumanSize, Units) {
  const QString m(QChar(0x200E));
  struct Case {
    double n;
    const char* text;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},           {1024, "1.0 KB"},
               {1536, "1.5 KB"},     {1048575, "1024.0 KB"},     {1048576, "1.0 MB"},
               {123456789, "117.7 MB"}, {3.0 * 1024 * 1024 * 1024 * 1024, "3072.0 GB"}};
  for (const Case& c : cases) EXPECT_EQ(app::Window::human_size(c.n), m + c.text + m) << c.n;
}

TEST_F(WindowJob, FormChecksRefuseWithTheirMessages) {
  struct Case {
    const char* name;
    const char* url;
    const char* folder;
    int proxy;
    const char* proxy_text;
    const char* text_key;
  } cases[] = {
      {"no link", "", "/tmp/x", 0, "", "err_url"},
      {"substring only", "https://evil.example/?q=pinterest.x", "/tmp/x", 0, "", "err_url"},
      {"blank folder", "https://www.pinterest.com/a/b/", "   ", 0, "", "err_folder"},
      {"blank custom proxy", "https://www.pinterest.com/a/b/", "/tmp/x", 2, "   ", "err_proxy"},
  };
  for (const Case& c : cases) {
    auto w = make_window();
    w->e_url->setText(c.url);
    w->e_folder->setText(c.folder);
    w->c_proxy->setCurrentIndex(c.proxy);
    w->e_proxy->setText(c.proxy_text);
    w->logbox->appendPlainText("kept");
    Answerer answers({0});
    w->b_start->click();
    ASSERT_EQ(answers.seen().size(), 1u) << c.name;
    EXPECT_EQ(answers.seen()[0].title, en("err_title")) << c.name;
    EXPECT_EQ(answers.seen()[0].text, en(c.text_key)) << c.name;
    EXPECT_EQ(answers.seen()[0].buttons, QStringList{en("wiz_close")});
    EXPECT_FALSE(w->worker) << c.name;
    EXPECT_EQ(w->logbox->toPlainText(), "kept") << c.name;
    EXPECT_EQ(world.saved(), kQuiet) << c.name << ": a refused start saves nothing";
  }
}

// A custom proxy that no download could go through is named for what is wrong with it.
TEST(ProxyProblem, HostPortAndKind) {
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"", "err_proxy"},
      {"   ", "err_proxy"},
      {"http://", "err_proxy_host"},
      {"::::", "err_proxy_host"},
      {"http://:8080", "err_proxy_host"},
      {"http://bad host:8080", "err_proxy_host"},
      {"http://[::1:8080", "err_proxy_host"},
      {"socks5://x:99999", "err_proxy_port"},
      {"socks5://x:0", "err_proxy_port"},
      {"http://127.0.0.1", "err_proxy_port"},
      {"127.0.0.1:", "err_proxy_port"},
      {"127.0.0.1:80a", "err_proxy_port"},
      {"ftp://127.0.0.1:21", "err_proxy_scheme"},
      {"file:///tmp/x", "err_proxy_scheme"},
      {"127.0.0.1:10809", ""},
      {" http://127.0.0.1:10809 ", ""},
      {"HTTP://proxy.example:3128/", ""},
      {"https://proxy.example:443", ""},
      {"socks://127.0.0.1:1080", ""},
      {"socks5h://user:secret@127.0.0.1:1080", ""},
      {"socks4a://127.0.0.1:1080", ""},
      {"http://[::1]:8080", ""},
      {"socks5://x:65535", ""},
      // Persian and Arabic-Indic digits, as a Persian or Arabic keyboard types them, read as Latin ones
      {"http://۱۲۷.۰.۰.۱:۸۰۸۰", ""},
      {"socks5://١٢٧.٠.٠.١:١٠٨٠", ""},
      {"127.0.0.1:۱۰۸۰۹", ""},
      {"http://proxy.example:۳۱۲۸", ""},
      {"socks5://x:۹۹۹۹۹", "err_proxy_port"},
      {"socks5://x:۰", "err_proxy_port"},
      {"http://۱۲۷.۰.۰.۱", "err_proxy_port"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::proxy_problem(c.text), c.problem) << c.text;
}

TEST_F(WindowJob, AProxyThatCannotWorkIsRefusedAtStart) {
  struct Case {
    const char* proxy;
    const char* key;
  } cases[] = {{"http://", "err_proxy_host"}, {"socks5://x:99999", "err_proxy_port"}, {"::::", "err_proxy_host"},
               {"ftp://a<b>:21", "err_proxy_scheme"}};
  for (const Case& c : cases) {
    auto w = make_window();
    w->e_url->setText("https://www.pinterest.com/a/b/");
    w->e_folder->setText("/tmp/x");
    w->c_proxy->setCurrentIndex(2);
    w->e_proxy->setText(c.proxy);
    Answerer answers({-1});  // closed: no install is started
    w->b_start->click();
    ASSERT_EQ(answers.seen().size(), 1u) << c.proxy;
    EXPECT_EQ(answers.seen()[0].title, en("err_title"));
    EXPECT_EQ(answers.seen()[0].text, app::fill(en(c.key), {{"proxy", QString(c.proxy).toHtmlEscaped()}})) << c.proxy;
    EXPECT_FALSE(w->worker) << c.proxy;
    EXPECT_EQ(world.saved(), kQuiet) << c.proxy;
  }
  // with the system's proxy or none, the custom text is not looked at
  for (int mode : {0, 1}) {
    auto w = make_window();
    w->e_url->setText("https://www.pinterest.com/a/b/");
    w->e_folder->setText("/tmp/x");
    w->c_proxy->setCurrentIndex(mode);
    w->e_proxy->setText("::::");
    Answerer answers({-1});  // closed: no install is started
    w->b_start->click();
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, en("choose_title")) << "past the proxy, on to the helper's install";
  }
}

// A folder that is not a full path is refused before anything is made; "~" is the home folder.
TEST_F(WindowJob, TheFolderMustBeAFullPath) {
  const fs::path cwd = fs::current_path();
  struct Case {
    const char* folder;
    bool refused;
    QString becomes;
  } cases[] = {
      {"relative/dir", true, ""},
      {"./x", true, ""},
      {"~user/x", true, ""},
      {"~/Pictures/board", false, QDir::homePath() + "/Pictures/board"},
      {" ~ ", false, QDir::homePath()},
      {"/tmp/x", false, "/tmp/x"},
  };
  for (const Case& c : cases) {
    auto w = make_window();
    w->e_url->setText("https://www.pinterest.com/a/b/");
    w->e_folder->setText(c.folder);
    Answerer answers({-1});  // closed: no install is started
    w->b_start->click();
    ASSERT_EQ(answers.seen().size(), 1u) << c.folder;
    if (c.refused) {
      EXPECT_EQ(answers.seen()[0].title, en("err_title")) << c.folder;
      EXPECT_EQ(answers.seen()[0].text,
                app::fill(en("err_folder_relative"), {{"path", QString(c.folder).trimmed().toHtmlEscaped()}}));
      EXPECT_EQ(w->e_folder->text(), c.folder) << "the box is left as typed";
      EXPECT_FALSE(fs::exists(cwd / "relative")) << "nothing made under the current folder";
    } else {
      EXPECT_EQ(answers.seen()[0].title, en("choose_title")) << c.folder << ": on to the helper's install";
      EXPECT_EQ(w->e_folder->text(), c.becomes) << c.folder;
    }
    EXPECT_FALSE(w->worker) << c.folder;
  }
}

TEST_F(WindowJob, ChromeMissing) {
  World none(false);
  none.settings(kQuiet);
  auto w = make_window();
  EXPECT_FALSE(w->b_start->isEnabled());
  Answerer answers({0});
  w->chrome_missing();  // hidden: waits for the window
  EXPECT_TRUE(answers.seen().empty());
  w->show();
  ASSERT_TRUE(wait_until([&] { return answers.seen().size() == 2; }, 4000));
  // the one from the build (400 ms) and the one retried every 1500 ms
  for (const Shown& s : answers.seen()) {
    EXPECT_EQ(s.title, en("chrome_missing_title"));
    EXPECT_EQ(s.text, en("chrome_missing"));
  }
}

TEST_F(WindowJob, HelperStatesBeforeAJob) {
  // switched off with an issue: the question lists the issue, its detail escaped
  auto w = make_window();
  const std::string odd = w->ext_dir + "/<i>odd.js";
  testsupport::write_file(odd, "x");
  world.helper_loaded("Default", w->ext_dir, 0);
  w->e_url->setText("https://www.pinterest.com/a/b/");
  w->e_folder->setText(QString::fromStdString(out.str()));
  Answerer answers({0});
  w->b_start->click();
  ASSERT_EQ(answers.seen().size(), 1u);
  const Shown& q = answers.seen()[0];
  EXPECT_EQ(q.title, en("blocked_title"));
  EXPECT_EQ(q.buttons, (QStringList{en("blocked_no"), en("blocked_yes")}));
  EXPECT_TRUE(q.text.contains("&lt;i&gt;odd.js")) << q.text.toStdString();
  EXPECT_FALSE(w->worker);
  EXPECT_EQ(world.saved(), kQuiet);

  // not installed at all: the install question, no job
  fs::remove(world.chrome_root() / "Default/Secure Preferences");
  answers.clear();
  w->b_start->click();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, en("choose_title"));
  EXPECT_FALSE(w->worker);
}

TEST_F(WindowJob, AJobRunsToItsSummary) {
  picture("aa/one.jpg", "ONE");
  picture("bb/two.jpg", "TWO");
  testsupport::write_file(out / "300.jpg", "saved before");
  auto w = ready_window(0);
  Answerer answers({0});
  auto ext = start(*w);
  ASSERT_TRUE(ext);
  EXPECT_EQ(w->b_start->text(), en("stop"));
  EXPECT_TRUE(w->b_start->isEnabled());
  EXPECT_TRUE(w->running());
  EXPECT_EQ(video_dl::NET.mode, "custom");
  // the form is saved, trimmed, before the job starts
  const json saved = world.saved();
  EXPECT_EQ(saved.value("url", ""), "https://www.pinterest.com/olvenstra/board/");
  EXPECT_EQ(saved["profile"], (json{{"chrome", "Default"}}));
  EXPECT_EQ(saved.value("proxy_mode", ""), "custom");

  EXPECT_EQ(ext->call("GET", "/job"), (json{{"content", "both"}, {"limit", 0}, {"delay", 0}, {"mode", "show"}}));
  ext->call("POST", "/items", {{"pins", {{{"id", "100"}, {"src", "http://i.pinimg.com/236x/aa/one.jpg"}},
                                         {{"id", "200"}, {"src", "http://i.pinimg.com/236x/bb/two.jpg"}},
                                         {{"id", "300"}, {"src", "http://i.pinimg.com/236x/cc/three.jpg"}},
                                         {{"id", "400"}, {"src", "http://i.pinimg.com/236x/dd/gone.jpg"}}}}});
  ASSERT_TRUE(wait_until([&] { return w->_stats == std::vector<int>{2, 1, 1}; }, 20000)) << w->l_stats->text().toStdString();
  EXPECT_EQ(w->l_stats->text(), en("ok") + ": 2    " + en("skipped") + ": 1    " + en("failed") + ": 1");
  EXPECT_EQ(w->bar->maximum(), 0) << "no limit: the busy bar";
  ext->call("POST", "/progress", {{"state", "done"}});
  ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 20000));
  ASSERT_TRUE(wait_until([&] { return !w->running(); }, 5000));

  EXPECT_EQ(testsupport::read_file(out / "100.jpg"), "ONE");
  EXPECT_EQ(testsupport::read_file(out / "200.jpg"), "TWO");
  const Shown& sum = answers.seen()[0];
  EXPECT_EQ(sum.title, en("sum_done"));
  EXPECT_EQ(sum.buttons, QStringList{en("wiz_close")});
  EXPECT_EQ(sum.text, app::fill(en("sum_text"), {{"images", "2"},
                                                {"videos", "0"},
                                                {"size", app::Window::human_size(6)},
                                                {"skipped", "1"},
                                                {"failed", "1"}}));
  const QStringList lines = log_lines(*w);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[lines.size() - 2], app::fill(en("log_finished"), {{"ok", "2"}, {"skipped", "1"}, {"failed", "1"}}));
  EXPECT_EQ(lines.last(), app::fill(en("sum_log"), {{"images", "2"}, {"videos", "0"}, {"size", app::Window::human_size(6)}}));
  EXPECT_EQ(w->b_start->text(), en("start"));
  EXPECT_TRUE(w->b_start->isEnabled());
  EXPECT_EQ(w->bar->maximum(), 1);
  EXPECT_EQ(w->bar->value(), 1);
  EXPECT_EQ(world.saved().value("runs", 0), 1);
  EXPECT_EQ(answers.seen().size(), 1u) << "no review prompt after the first run";
}

TEST_F(WindowJob, StopAndAStartRightAfterTheEnd) {
  picture("aa/one.jpg", "ONE");
  auto w = ready_window(5);
  Answerer answers({0, 0});
  auto ext = start(*w);
  ASSERT_TRUE(ext);
  EXPECT_EQ(w->bar->maximum(), 5);
  ext->call("GET", "/job");
  ext->call("POST", "/items", {{"pins", {{{"id", "100"}, {"src", "http://i.pinimg.com/236x/aa/one.jpg"}}}}});
  ASSERT_TRUE(wait_until([&] { return w->_stats[0] == 1; }, 20000));
  EXPECT_EQ(w->bar->value(), 1);
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());  // not a double click
  w->b_start->click();  // Stop
  EXPECT_TRUE(w->stopping);
  EXPECT_FALSE(w->b_start->isEnabled());
  EXPECT_EQ(w->b_start->text(), en("stop"));
  EXPECT_EQ(w->bar->maximum(), 1);
  EXPECT_EQ(w->bar->value(), 0);
  EXPECT_EQ(log_lines(*w).last(), en("log_stopping"));
  w->on_progress(3, 5);
  EXPECT_EQ(w->bar->maximum(), 1) << "progress after Stop leaves the bar";
  ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 20000));
  EXPECT_EQ(answers.seen()[0].title, en("sum_stopped"));
  EXPECT_FALSE(w->stopping);
  EXPECT_EQ(w->bar->value(), 0);
  EXPECT_TRUE(log_lines(*w).contains(en("log_stopped")));
  EXPECT_EQ(world.saved().value("runs", 0), 1);

  // A job ends with no pins (no dialog), and its thread is held back a moment after "done":
  // a Start right then must start the next job, not stop the one that has ended.
  auto ext2 = start(*w);
  ASSERT_TRUE(ext2);
  bridge::ExtWorker* second = w->worker.get();
  QObject::connect(second, &bridge::ExtWorker::done, second, [] { QThread::msleep(400); }, Qt::DirectConnection);
  ext2->call("GET", "/job");
  ext2->call("POST", "/progress", {{"state", "done"}});
  ASSERT_TRUE(wait_until([&] { return w->b_start->text() == en("start"); }, 20000));
  EXPECT_TRUE(second->isRunning()) << "the thread is still returning";
  w->b_start->click();
  EXPECT_FALSE(w->stopping);
  EXPECT_TRUE(w->b_start->isEnabled());
  EXPECT_EQ(w->b_start->text(), en("stop"));
  EXPECT_NE(w->worker.get(), second);
  EXPECT_EQ(world.wait_launch(20).size(), 2u) << "a new job opened Chrome";
}

TEST_F(WindowJob, SummaryOutcomes) {
  struct Case {
    const char* name;
    bridge::JobSummary st;
    std::vector<const char*> titles;  // the dialogs, in order
    int runs;
    const char* last_log;
    int bar;                  // the bar's value at the end (its range is 0 to 1)
    const char* kind = "";    // the first dialog's kind, when told
    QString text = {};        // the first dialog's text, when told
    bool helper = false;      // the helper is active in the profile
  };
  bridge::JobSummary login;
  login.stopped = login.login_needed = true;
  login.ok = 2;
  bridge::JobSummary noext;
  noext.no_ext = true;
  bridge::JobSummary nothing;
  bridge::JobSummary skipped;
  skipped.skipped = 7;
  bridge::JobSummary stopped;
  stopped.stopped = true;
  stopped.ok = 5;
  stopped.skipped = 2;
  stopped.images = 5;
  stopped.bytes = 2048;
  bridge::JobSummary no_start;  // the folder could not be made, or Chrome did not start
  no_start.error = true;
  bridge::JobSummary all_failed;
  all_failed.failed = 3;
  all_failed.skipped = 1;
  bridge::JobSummary some_failed;
  some_failed.ok = 1;
  some_failed.images = 1;
  some_failed.failed = 2;
  const Case cases[] = {
      {"login wall", login, {"login_needed_title"}, 0, "log_finished", 0},
      {"no extension", noext, {"choose_title"}, 0, "log_finished", 0},
      {"no answer from an active helper", noext, {"no_page_title"}, 0, "log_finished", 0, "warn", en("no_page_text"),
       true},
      {"nothing found", nothing, {}, 0, "log_finished", 1},
      {"only skipped", skipped, {"sum_done"}, 0, "sum_log", 1, "ok"},
      {"stopped with pictures", stopped, {"sum_stopped"}, 1, "sum_log", 0, "info"},
      {"could not start", no_start, {"sum_fail_title"}, 0, "sum_fail_log", 0, "warn", en("sum_fail_start")},
      {"every pin failed", all_failed, {"sum_fail_title"}, 0, "sum_fail_log", 0, "warn",
       app::fill(en("sum_fail_pins"), {{"failed", "3"}, {"skipped", "1"}})},
      {"some pins failed, one saved", some_failed, {"sum_done"}, 1, "sum_log", 1, "ok"},
  };
  for (const Case& c : cases) {
    World own;
    own.profiles({{"Default", "Person 1"}});
    own.settings(kQuiet);
    auto w = make_window();
    if (c.helper) own.helper_loaded("Default", w->ext_dir);
    w->show();
    Answerer answers({0});
    w->on_done(c.st);
    ASSERT_EQ(answers.seen().size(), c.titles.size()) << c.name;
    for (std::size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(answers.seen()[i].title, en(c.titles[i])) << c.name;
    if (*c.kind) {
      EXPECT_EQ(answers.seen()[0].kind, c.kind) << c.name;
    }
    if (!c.text.isEmpty()) {
      EXPECT_EQ(answers.seen()[0].text, c.text) << c.name;
    }
    EXPECT_EQ(own.saved().value("runs", 0), c.runs) << c.name;
    EXPECT_TRUE(log_lines(*w).last().startsWith(en(c.last_log).left(8))) << c.name;
    EXPECT_EQ(log_lines(*w).contains(en("log_stopped")), c.st.stopped && !c.st.login_needed) << c.name;
    EXPECT_EQ(w->bar->maximum(), 1) << c.name;
    EXPECT_EQ(w->bar->value(), c.bar) << c.name;
    EXPECT_TRUE(w->banner->isHidden());
  }
}

// Jobs that saved nothing, played through the real window: a folder that is a file, a Chrome
// that does not start, and a board whose every picture fails. None is told as a finished
// download.
TEST_F(WindowJob, AJobThatSavedNothingIsToldAsAFailure) {
  {  // every picture fails
    auto w = ready_window(0);
    Answerer answers({0});
    auto ext = start(*w);
    ASSERT_TRUE(ext);
    ext->call("GET", "/job");
    ext->call("POST", "/items", {{"pins", {{{"id", "100"}, {"src", "http://i.pinimg.com/236x/aa/gone.jpg"}},
                                           {{"id", "200"}, {"src", "http://i.pinimg.com/236x/bb/gone.jpg"}}}}});
    ASSERT_TRUE(wait_until([&] { return w->_stats == std::vector<int>{0, 0, 2}; }, 20000));
    ext->call("POST", "/progress", {{"state", "done"}});
    ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 20000));
    const Shown& box = answers.seen()[0];
    EXPECT_EQ(box.title, en("sum_fail_title"));
    EXPECT_EQ(box.kind, "warn");
    EXPECT_EQ(box.text, app::fill(en("sum_fail_pins"), {{"failed", "2"}, {"skipped", "0"}}));
    EXPECT_EQ(w->bar->value(), 0) << "not a finished job";
    EXPECT_EQ(log_lines(*w).last(), en("sum_fail_log"));
    EXPECT_EQ(world.saved().value("runs", 0), 0);
  }
  testsupport::write_file(out / "a-file", "x");
  struct Case {
    const char* name;
    std::function<void(app::Window&)> spoil;
    std::vector<QString> first_lines;  // the job's own lines (each compared by its beginning)
  } cases[] = {
      {"the folder is a file",
       [this](app::Window& w) { w.e_folder->setText(QString::fromStdString((out / "a-file" / "board").string())); },
       {en("log_error").left(7)}},
      {"Chrome does not start",
       [this](app::Window&) {
         // found on PATH, but its program cannot be run
         testsupport::write_file(world.dir / "bin/google-chrome-stable", "#!/nonexistent/interpreter\n");
       },
       {en("log_launch"), en("log_no_browser")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = ready_window(0);
    c.spoil(*w);
    Answerer answers({0});
    w->b_start->click();
    ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 20000));
    ASSERT_TRUE(wait_until([&] { return !w->running(); }, 5000));
    const Shown& box = answers.seen()[0];
    EXPECT_EQ(box.title, en("sum_fail_title"));
    EXPECT_EQ(box.kind, "warn");
    EXPECT_EQ(box.text, en("sum_fail_start"));
    EXPECT_EQ(w->bar->maximum(), 1);
    EXPECT_EQ(w->bar->value(), 0) << "not a finished job";
    const QStringList lines = log_lines(*w);
    ASSERT_EQ(lines.size(), int(c.first_lines.size()) + 2) << lines.join('\n').toStdString();
    for (std::size_t i = 0; i < c.first_lines.size(); ++i)
      EXPECT_TRUE(lines[int(i)].startsWith(c.first_lines[i])) << lines[int(i)].toStdString();
    EXPECT_EQ(lines[lines.size() - 2], app::fill(en("log_finished"), {{"ok", "0"}, {"skipped", "0"}, {"failed", "0"}}));
    EXPECT_EQ(lines.last(), en("sum_fail_log"));
    EXPECT_EQ(answers.seen().size(), 1u);
  }
}

// A job's thread has returned and its done still waits in the queue when the button, still
// reading "Stop", is clicked: the click takes that done first, as it would have come (the
// summary once, the login box, the run counted), and starts no job.
TEST_F(WindowJob, AClickWhileTheEndedJobsDoneWaitsTakesTheDoneAndStartsNothing) {
  picture("aa/one.jpg", "ONE");
  struct Case {
    const char* name;
    const char* state;   // what the helper reports last
    const char* title;   // the one box the done brings
    int runs;
  } cases[] = {
      {"pictures saved", "done", "sum_done", 1},
      {"a login wall", "login", "login_needed_title", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.settings(kQuiet);
    fs::remove(out / "100.jpg");
    auto w = ready_window(0);
    Answerer answers({0});
    auto ext = start(*w);
    ASSERT_TRUE(ext);
    bridge::ExtWorker* job = w->worker.get();
    ext->call("GET", "/job");
    ext->call("POST", "/items", {{"pins", {{{"id", "100"}, {"src", "http://i.pinimg.com/236x/aa/one.jpg"}}}}});
    ASSERT_TRUE(wait_until([&] { return w->_stats[0] == 1; }, 20000));
    ext->call("POST", "/progress", {{"state", c.state}});
    ASSERT_TRUE(job->wait(20000));  // the thread has ended; its done waits in the queue
    ASSERT_EQ(w->b_start->text(), en("stop"));
    ASSERT_TRUE(answers.seen().empty());
    w->b_start->click();  // handled at once: no event of the queue goes before it
    EXPECT_EQ(w->worker.get(), job) << "a new job was started";
    EXPECT_TRUE(world.wait_launch(1).empty()) << "Chrome was opened again";
    EXPECT_TRUE(w->_job_done);
    EXPECT_FALSE(w->stopping);
    EXPECT_FALSE(log_lines(*w).contains(en("log_stopping")));
    EXPECT_EQ(w->b_start->text(), en("start"));
    EXPECT_TRUE(w->b_start->isEnabled());
    QTest::qWait(100);  // nothing of the job is still to come
    ASSERT_EQ(answers.seen().size(), 1u);
    EXPECT_EQ(answers.seen()[0].title, en(c.title));
    EXPECT_EQ(world.saved().value("runs", 0), c.runs);
    EXPECT_EQ(log_lines(*w).filter(en("log_finished").left(8)).size(), 1);
  }
}

// The downloads of a stopped job can end after its done: they never reach the job that follows.
TEST_F(WindowJob, TheReportsOfAReplacedJobStayOutOfTheNextOne) {
  auto w = ready_window(0);
  Answerer answers;
  auto ext = start(*w);
  ASSERT_TRUE(ext);
  bridge::ExtWorker* first = w->worker.get();
  const std::shared_ptr<app::Window::JobFeed> first_feed = w->_feed;
  ext->call("GET", "/job");
  ext->call("POST", "/progress", {{"state", "done"}});
  ASSERT_TRUE(wait_until([&] { return w->_job_done; }, 20000));
  w->b_start->click();
  ASSERT_NE(w->worker.get(), first);
  ASSERT_EQ(world.wait_launch(20).size(), 2u) << "the second job opened Chrome";
  EXPECT_FALSE(w->_job_done);
  ASSERT_EQ(w->b_start->text(), en("stop"));
  EXPECT_TRUE(w->running());

  // a download of the first job that ends now reports into that job's own feed
  app::Window::feed_line(*first_feed, "late line of the first job");
  app::Window::feed_stats(*first_feed, 9, 9, 9);
  app::Window::feed_progress(*first_feed, 9, 9);
  QTest::qWait(200);
  EXPECT_FALSE(log_lines(*w).contains("late line of the first job"));
  EXPECT_EQ(w->_stats, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(w->bar->maximum(), 0) << "the second job's busy bar";

  // and a click stops the second job, which ends
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  w->b_start->click();
  EXPECT_TRUE(w->stopping);
  ASSERT_TRUE(wait_until([&] { return w->b_start->text() == en("start") && !w->running(); }, 20000));
}

// A double click on Start is one request: the job starts, and its second click does not stop it.
TEST_F(WindowJob, ADoubleClickOnStartStartsTheJobWithoutStoppingIt) {
  struct Case {
    const char* name;
    std::function<void(QPushButton*)> click;
  } cases[] = {
      // press, release, press, release on the window, which Qt's own detection takes as a double click
      {"double click",
       [](QPushButton* b) {
         QWindow* win = b->window()->windowHandle();
         QTest::mouseDClick(win, Qt::LeftButton, {}, win->mapFromGlobal(b->mapToGlobal(b->rect().center())));
       }},
      {"two quick clicks",
       [](QPushButton* b) {
         QTest::mouseClick(b, Qt::LeftButton);
         QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(), 50);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = ready_window(0);
    c.click(w->b_start);
    EXPECT_TRUE(w->running());
    EXPECT_FALSE(w->stopping);
    EXPECT_TRUE(w->b_start->isEnabled());
    EXPECT_EQ(w->b_start->text(), en("stop"));
    EXPECT_FALSE(log_lines(*w).contains(en("log_stopping")));
    EXPECT_EQ(world.wait_launch(20).size(), 2u) << "Chrome was opened for the job";
    // a click after the double-click interval is a Stop
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(w->b_start, Qt::LeftButton);
    EXPECT_TRUE(w->stopping);
    EXPECT_EQ(log_lines(*w).last(), en("log_stopping"));
    ASSERT_TRUE(wait_until([&] { return !w->running(); }, 20000));
  }
}

TEST_F(WindowJob, ReviewPromptCounting) {
  bridge::JobSummary one;
  one.ok = 1;
  json cfg = kQuiet;
  cfg["post_url"] = "javascript:alert(1)";
  world.settings(cfg);
  auto w = make_window();
  w->show();
  Answerer answers;
  w->on_done(one);  // runs 1: summary only
  ASSERT_EQ(answers.seen().size(), 1u);
  answers.clear();
  w->on_done(one);  // runs 2: summary, then the prompt; closed = later
  ASSERT_EQ(answers.seen().size(), 2u);
  const Shown& rv = answers.seen()[1];
  EXPECT_EQ(rv.title, en("rv_title"));
  EXPECT_EQ(rv.buttons, (QStringList{en("rv_later"), en("rv_done")}));
  EXPECT_TRUE(rv.text.contains(QString::fromUtf8(app::meta::PRODUCT_URL))) << "no script address in the link";
  EXPECT_FALSE(rv.text.contains("javascript"));
  EXPECT_EQ(world.saved().value("review_due", 0), 5);
  for (int runs = 3; runs <= 4; ++runs) {
    answers.clear();
    w->on_done(one);
    EXPECT_EQ(answers.seen().size(), 1u) << runs;
  }
  answers.clear();
  answers.push(0);
  answers.push(1);  // runs 5: "I reviewed"
  w->on_done(one);
  ASSERT_EQ(answers.seen().size(), 2u);
  EXPECT_EQ(world.saved().value("reviewed", false), true);
  answers.clear();
  w->maybe_review();
  EXPECT_TRUE(answers.seen().empty());
}

TEST_F(WindowJob, NoticesAndTheLog) {
  auto w = make_window();
  w->show();
  struct Case {
    const char* reason;
    bool shown;
    const char* banner_key;
    const char* log_key;
  } cases[] = {{"hidden", true, "human_hidden", nullptr},
               {"", false, nullptr, nullptr},
               {"fallback", true, "bg_fallback_log", "bg_fallback_log"},
               {"BG", false, nullptr, nullptr},
               {"bg", false, nullptr, "bg_log_started"}};
  for (const Case& c : cases) {
    w->logbox->clear();
    w->on_human(c.reason);
    EXPECT_EQ(!w->banner->isHidden(), c.shown) << c.reason;
    if (c.banner_key) {
      EXPECT_EQ(w->l_banner->text(), en(c.banner_key)) << c.reason;
    }
    EXPECT_EQ(w->logbox->toPlainText(), c.log_key ? en(c.log_key) : QString()) << c.reason;
  }
  // the fallback brings a hidden window back
  w->hide();
  w->on_human("fallback");
  EXPECT_TRUE(w->isVisible());

  // the log keeps its newest 1500 lines, also for lines that hold line breaks
  w->logbox->clear();
  for (int i = 0; i < 4000; ++i) w->log(QString("line %1").arg(i));
  w->log("two\nlines");
  const QStringList lines = log_lines(*w);
  EXPECT_EQ(lines.size(), 1500);
  EXPECT_EQ(lines.last(), "lines");
  EXPECT_EQ(lines.first(), "line 2502");

  // a job's lines come in bursts: they are appended together, and never more than 1500 are held
  w->logbox->clear();
  for (int i = 0; i < 5000; ++i) w->_log_later(QString("job %1").arg(i));
  EXPECT_LE(w->_feed->lines.size(), 1500);
  ASSERT_TRUE(wait_until([&] { return log_lines(*w).size() == 1500; }, 10000));
  const QStringList job = log_lines(*w);
  EXPECT_EQ(job.size(), 1500);
  EXPECT_EQ(job.last(), "job 4999");
  w->_log_later("late");
  w->log("now");
  EXPECT_EQ(log_lines(*w).mid(1498), (QStringList{"late", "now"})) << "a line of the window's own comes after the job's";

  // no job: progress is ignored
  w->on_progress(3, 10);
  EXPECT_EQ(w->bar->maximum(), 1);
}

// A custom proxy typed with Persian digits carries the job's downloads as the Latin one would.
TEST_F(WindowJob, AProxyTypedInPersianDigitsCarriesTheJob) {
  picture("aa/one.jpg", "ONE");
  auto w = ready_window(0);
  QString persian = QString::fromStdString(media.authority());
  for (QChar& c : persian)
    if (c.isDigit()) c = QChar(0x06F0 + c.digitValue());
  w->e_proxy->setText(persian);
  Answerer answers({0});
  auto ext = start(*w);
  ASSERT_TRUE(ext) << "the start was refused: " << (answers.seen().empty() ? "" : answers.seen()[0].text.toStdString());
  EXPECT_EQ(video_dl::NET.custom, media.authority());
  ext->call("GET", "/job");
  ext->call("POST", "/items", {{"pins", {{{"id", "100"}, {"src", "http://i.pinimg.com/236x/aa/one.jpg"}}}}});
  ASSERT_TRUE(wait_until([&] { return w->_stats == std::vector<int>{1, 0, 0}; }, 20000)) << w->l_stats->text().toStdString();
  EXPECT_EQ(testsupport::read_file(out / "100.jpg"), "ONE");
  ext->call("POST", "/progress", {{"state", "done"}});
  ASSERT_TRUE(wait_until([&] { return !w->running(); }, 20000));
}

// A Chrome whose process ends at once on a failure: the job says at once that Chrome could not
// start, with the line it printed (as plain text), instead of waiting for a helper that cannot come.
TEST_F(WindowJob, AChromeThatCannotStartIsToldByWhatItSaid) {
  testsupport::write_script(world.dir / "bin/google-chrome-stable",
                            "echo 'Running as root without --no-sandbox is <not> supported.' >&2\nexit 1\n");
  auto w = ready_window(0);
  Answerer answers({0});
  w->b_start->click();
  ASSERT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 20000)) << "no message about the failed start";
  ASSERT_TRUE(wait_until([&] { return !w->running(); }, 5000));
  const Shown& m = answers.seen()[0];
  EXPECT_EQ(m.title, en("no_start_title"));
  EXPECT_EQ(m.text, app::fill(en("no_start_text"),
                              {{"reason", "Running as root without --no-sandbox is &lt;not&gt; supported."}}));
  EXPECT_TRUE(log_lines(*w).contains(
      app::fill(en("log_no_start"), {{"reason", "Running as root without --no-sandbox is <not> supported."}})))
      << log_lines(*w).join("\n").toStdString();
  EXPECT_EQ(w->bar->value(), 0);
  EXPECT_EQ(w->b_start->text(), en("start"));
}
