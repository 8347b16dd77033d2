// Writes PNG screenshots of the main window into the folder given as the argument: the whole
// window in English and in Persian, the custom-proxy and background choices, a tour step (also
// after a language switch), a running job, the end-of-job summary and the ends of jobs that
// saved nothing. Runs on a real X server with a compositor (scripts/screenshots.sh starts one);
// everything it reads or writes lies in a temporary folder.
#include "app/i18n.h"
#include "app/meta.h"
#include "app/settings.h"
#include "app/window.h"
#include "bridge/ext_worker.h"
#include "browsers/browsers.h"
#include "dialogs/box.h"
#include "support/test_util.h"
#include "start/startup.h"
#include "tour/tour.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

QString g_out;

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The screen as the compositor shows it, cut to the window's frame.
void shoot(const QString& name, QWidget* w) {
  settle(350);
  const QRect r = w->frameGeometry();
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  const QString path = QDir(g_out).filePath(name + ".png");
  shot.save(path);
  std::printf("%s\n", qPrintable(path));
}

void load_fonts() {
  for (const fs::path& dir : {fs::path(app::BASE) / "fonts", fs::path(BOARDLIFT_SOURCE_DIR) / "fonts",
                             fs::path(BOARDLIFT_SOURCE_DIR) / "build/bin/fonts"}) {
    bool any = false;
    for (const char* f : {"Vazir.ttf", "Vazir-Medium.ttf", "Vazir-Bold.ttf", "Vazir-Light.ttf"})
      if (fs::exists(dir / f)) any = QFontDatabase::addApplicationFont(QString::fromStdString((dir / f).string())) >= 0 || any;
    if (any) break;
  }
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));
  // as the program does: the log's Consolas is Vazir where it is missing
  QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Vazir"));
}

// A shot taken while a message box is open, then the box is answered.
void shoot_box(const QString& name, QWidget* over) {
  QTimer::singleShot(900, [name, over] {
    shoot(name, over);
    if (auto* box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget())) box->_pick(0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_screens OUTPUT_FOLDER\n");
    return 2;
  }
  testsupport::TempDir tmp("window-shots");
  fs::create_directories(tmp / "home/Documents");
  testsupport::write_script(tmp / "bin/google-chrome-stable", "exit 0\n");
  const std::string path = (tmp / "bin").string() + ":/usr/bin:/bin";
  ::setenv("HOME", (tmp / "home").c_str(), 1);
  ::setenv("LOCALAPPDATA", (tmp / "local").c_str(), 1);
  ::setenv("CHROME_CONFIG_HOME", (tmp / "config").c_str(), 1);
  ::setenv("PATH", path.c_str(), 1);
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  g_out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_out);
  load_fonts();
  browsers::reload_environment();
  if (!fs::exists(app::EXT_SRC)) {
    std::error_code ec;
    fs::create_symlink(fs::path(BOARDLIFT_SOURCE_DIR) / "extension", app::EXT_SRC, ec);
  }
  testsupport::write_file(tmp / "config/google-chrome/Local State",
                          R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}},"last_used":"Default"}})");
  fs::create_directories(tmp / "config/google-chrome/Default");
  fs::create_directories(tmp / "config/google-chrome/Profile 1");
  testsupport::write_file(fs::path(app::SETTINGS), R"({"lang":"en","lang_asked":true,"tour_done":true,"reviewed":true})");

  app::Window w;
  w.move(40, 30);
  w.show();
  settle(600);
  shoot("window_en", &w);

  w.e_url->setText("https://www.pinterest.com/olvenstra/recipes/");
  w.e_folder->setText("/home/user/Pictures/Recipes");
  w.c_proxy->setCurrentIndex(2);
  w.e_proxy->setText("127.0.0.1:10809");
  w.c_mode->setCurrentIndex(1);
  w.scroll->verticalScrollBar()->setValue(w.scroll->verticalScrollBar()->maximum());
  shoot("window_proxy_background_en", &w);

  w.toggle_lang();
  w.scroll->verticalScrollBar()->setValue(0);
  shoot("window_fa", &w);
  w.scroll->verticalScrollBar()->setValue(w.scroll->verticalScrollBar()->maximum());
  shoot("window_proxy_background_fa", &w);
  w.toggle_lang();
  w.scroll->verticalScrollBar()->setValue(0);

  // a tour step: the link field lit
  w.start_tour();
  if (w.tour) {
    w.tour->next();
    shoot("window_tour_en", &w);
    w.tour->end(false);
  }

  // a job as it runs: counters, bar, log, the notice banner
  for (bool fa : {false, true}) {
    if (fa) w.toggle_lang();
    w.logbox->clear();
    w.b_start->setText(w.tr_("stop"));
    w.bar->setRange(0, 100);
    w.bar->setValue(30);
    w.set_stats(27, 2, 1);
    for (int i = 0; i < 6; ++i) w.log(QStringLiteral("✓ 8800000001%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    w.on_human("hidden");
    shoot(fa ? "window_running_fa" : "window_running_en", &w);
    w.on_human("");
  }
  w.toggle_lang();

  // the end of a job: the summary over the window
  bridge::JobSummary st;
  st.ok = 28;
  st.skipped = 2;
  st.failed = 1;
  st.images = 25;
  st.videos = 3;
  st.bytes = 48 * 1024 * 1024 + 300 * 1024;
  shoot_box("window_summary_en", &w);
  w.on_done(st);
  w.toggle_lang();
  shoot_box("window_summary_fa", &w);
  w.on_done(st);
  w.toggle_lang();

  // jobs that saved nothing: one that could not start (its folder is a file), one whose every
  // pin failed, and one whose page never answered although the helper is active
  testsupport::write_file(tmp / "config/google-chrome/Default/Secure Preferences",
                          R"({"extensions":{"settings":{"abcdefghabcdefghabcdefghabcdefgh":{"path":")" + w.ext_dir +
                              R"(","location":4,"state":1}}}})");
  for (bool fa : {false, true}) {
    if (fa) w.toggle_lang();
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    bridge::JobSummary no_start;
    no_start.error = true;
    w.logbox->clear();
    w.set_stats(0, 0, 0);
    w.log(app::fill(w.tr_("log_error"), {{"err", "Not a directory: /home/user/Pictures/notes.txt/board"}}));
    shoot_box("window_summary_failed_start_" + lang, &w);
    w.on_done(no_start);
    bridge::JobSummary all_failed;
    all_failed.failed = 12;
    w.logbox->clear();
    w.set_stats(0, 0, 12);
    w.log(w.tr_("log_launch"));
    for (int i = 0; i < 4; ++i) w.log(app::fill(w.tr_("log_fail"), {{"id", QStringLiteral("88000000010%1").arg(i)}}));
    shoot_box("window_summary_failed_pins_" + lang, &w);
    w.on_done(all_failed);
    bridge::JobSummary silent;
    silent.no_ext = true;
    w.logbox->clear();
    w.set_stats(0, 0, 0);
    w.log(w.tr_("log_launch"));
    w.log(w.tr_("log_no_page"));
    shoot_box("window_summary_no_page_" + lang, &w);
    w.on_done(silent);
    bridge::JobSummary no_chrome;  // Chrome ended at once: Chromium run as root
    no_chrome.error = true;
    no_chrome.start_failure =
        QStringLiteral("Running as root without --no-sandbox is not supported. See https://crbug.com/638180.");
    w.logbox->clear();
    w.set_stats(0, 0, 0);
    w.log(w.tr_("log_launch"));
    w.log(app::fill(w.tr_("log_no_start"), {{"reason", no_chrome.start_failure}}));
    shoot_box("window_summary_no_start_" + lang, &w);
    w.on_done(no_chrome);
  }
  settle(200);

  // in both languages: the tray's menu, the folder picker, the form's refusals and outside text
  // (a path, an error, an address) inside the texts
  for (bool fa : {true, false}) {
    const QString lang = fa ? QStringLiteral("_fa") : QStringLiteral("_en");
    if (fa != (w.lang == QLatin1String("fa"))) w.toggle_lang();
    w._tray_labels();
    w._tray_menu->popup(w.mapToGlobal(QPoint(w.width() / 2, 120)));
    shoot("tray_menu" + lang, w._tray_menu);
    w._tray_menu->hide();
    QTimer::singleShot(900, [lang] {
      if (QWidget* picker = QApplication::activeModalWidget()) {
        shoot("folder_picker" + lang, picker);
        qobject_cast<QDialog*>(picker)->reject();
      }
    });
    w.browse();
    w.e_folder->setText(QString::fromUtf8("Pictures/عکس\u200Cها"));
    shoot_box("error_folder_relative" + lang, &w);
    w.toggle_run();
    w.e_folder->setText("/home/user/Pictures/Recipes");
    w.c_proxy->setCurrentIndex(2);
    w.e_proxy->setText("socks5://127.0.0.1:99999");
    shoot_box("error_proxy_port" + lang, &w);
    w.toggle_run();
    w.e_proxy->setText("127.0.0.1:10809");
    w.logbox->clear();
    w.log(app::fill(w.tr_("log_error"), {{"err", "Could not resolve host: i.pinimg.com."}}));
    w.log(app::fill(w.tr_("log_video_ok"), {{"id", "880000000123"}, {"size", "12.4"}}));
    w.log(w.tr_("log_stopping"));
    shoot_box("box_path" + lang, &w);
    w.dlg(w.tr_("update"),
          app::fill(w.tr_("upd_saved"), {{"path", QString::fromUtf8("D:\\عکس\u200Cها\\پینترست\\Setup-1.4.0.exe")}}),
          QStringLiteral("ok"));
    shoot_box("box_help_url" + lang, &w);
    w.help_show("url");
    // the first-run language question
    w.cfg["lang_asked"] = false;
    w.cfg["tour_done"] = false;
    shoot_box("first_run_question" + lang, &w);
    w.maybe_tour();  // the shot's answer is the first button, Persian
    if (!fa) {
      if (w.tour) w.tour->end(false);
      w.toggle_lang();
      w.start_tour();
    }
    if (w.tour) {
      for (int i = 1; i < 6; ++i) w.tour->next();
      shoot("window_tour_limits" + lang, &w);
      // the language switched on that step: the card tells it again in the other language
      w.toggle_lang();
      shoot("window_tour_limits_switched" + lang, &w);
      w.toggle_lang();
      w.tour->end(false);
    }
    // the about box
    shoot_box("box_about" + lang, &w);
    w.about();
  }
  // the start-up failure message, in Persian
  QTimer::singleShot(900, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
        shoot("startup_failure_fa", box);
        box->hide();
      }
  });
  start::report_failure(QStringLiteral("fa"), QStringLiteral("the main window was not built."));
  settle(1500);
  return 0;
}
