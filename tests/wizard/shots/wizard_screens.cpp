// Writes PNG screenshots of the install wizard's dimmed Chromium window, its hole over the
// Developer-mode switch and over Load unpacked, and the step card, in English and Persian, over
// Chromium as it comes, with its bookmarks bar shown (suffix "_bar") and in Persian (suffix
// "_chromium-fa"); and, in both languages, the wizards' cards that stand alone: the steps to do by
// hand when Chrome's window cannot be seen, the helper found switched off, and a Chrome that
// could not start. Runs on a real X server with a window manager and a compositor
// (scripts/screenshots.sh starts one) and with real Chromium in a fresh profile whose Developer
// mode is on.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#include "app/i18n.h"
#include "browsers/browsers.h"
#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "start/entry.h"
#include "wizard/wizard.h"

namespace {

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// One Chromium window on its extensions page, in a fresh profile whose Developer mode is on.
struct Chromium {
  QProcess process;
  winutil::Hwnd window = 0;
};

// Starts Chromium in the user-data folder with the profile's preferences and the environment's
// language, and waits for its extensions page (its title holds title_word).
bool start_chromium(Chromium& c, const QString& user_data, const QByteArray& preferences, const QString& language,
                    const std::u16string& title_word, const QString& home) {
  QDir().mkpath(user_data + QStringLiteral("/Default"));
  QFile prefs(user_data + QStringLiteral("/Default/Preferences"));
  if (!prefs.open(QIODevice::WriteOnly)) return false;
  prefs.write(preferences);
  prefs.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BOARDLIFT_CHROMIUM_HEADFUL"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), home);
  if (language.isEmpty()) env.remove(QStringLiteral("LANGUAGE"));
  else env.insert(QStringLiteral("LANGUAGE"), language);
  c.process.setProcessEnvironment(env);
  c.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  c.process.start(QStringLiteral(BOARDLIFT_SOURCE_DIR "/tests/support/chromium/bin/chromium"),
                  {QStringLiteral("--user-data-dir=") + user_data, QStringLiteral("--test-type"),
                   QStringLiteral("--disable-features=Translate"), QStringLiteral("about:blank")});
  // Chromium opens no chrome:// page from its command line: the address is typed, as the wizard
  // does.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000 && !(c.window = winutil::find_chrome_window(title_word))) {
    if (const winutil::Hwnd any = winutil::find_chrome_window(u"")) {
      winutil::bring_to_front(any);
      winutil::type_url_in_foreground_chrome(u"chrome://extensions");
      settle(2000);
    }
    settle(200);
  }
  if (!c.window) {
    std::fprintf(stderr, "wizard_screens: Chromium's extensions page did not show; windows:\n");
    for (winutil::Hwnd w : winutil::top_windows())
      std::fprintf(stderr, "  %s | %s | %s\n", QString::fromStdU16String(winutil::_cls(w)).toUtf8().constData(),
                   QString::fromStdU16String(winutil::_text(w)).toUtf8().constData(),
                   QString::fromStdU16String(winutil::_image(winutil::_pid(w))).toUtf8().constData());
    return false;
  }
  winutil::maximize(c.window);
  winutil::bring_to_front(c.window);
  settle(2500);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);
  // The shipped fonts, as the program registers them: its cards are drawn in Vazir.
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QStringLiteral(BOARDLIFT_SOURCE_DIR "/fonts/") + QLatin1String(f));
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));

  // The cards that stand alone, filled as the wizards fill them: the folder under a Persian user
  // name, as on a Persian Windows.
  settle(1500);  // the window manager and the compositor find their feet
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
    const wizard::Tr tr = app::lookup_for(lang);
    const QString folder = QString::fromUtf8("/home/سارا/.local/share/Boardlift/Olvenstra Pinterest Helper");
    const QString address = QStringLiteral("chrome://extensions/?id=abcdefghabcdefghabcdefghabcdefgh");
    // a Chrome that could not start: Chromium run as root, after a line of its launcher's shell
    auto failed = std::make_shared<platform::StartWatch>();
    failed->add_output(
        "/usr/bin/chromium: 9: [: 25273032704: unexpected operator\n"
        "[1:1:1219/141310.514347:ERROR:content/browser/zygote_host/zygote_host_impl_linux.cc:103] Running as root "
        "without --no-sandbox is not supported. See https://crbug.com/638180.\n");
    failed->output_closed();
    failed->ended(true, "exit status 1");
    const auto nostart = wizard::gone_texts(tr, failed);
    struct Alone {
      const char* name;
      QString title;
      QString body;
      bool retry;
    };
    const Alone cards[] = {
        {"manual", tr(QStringLiteral("wiz_manual_title")),
         app::fill(tr(QStringLiteral("wiz_manual")), {{"folder", folder.toHtmlEscaped()}}), false},
        {"remove-manual", tr(QStringLiteral("rm_title")),
         app::fill(tr(QStringLiteral("rm_manual")), {{"address", address.toHtmlEscaped()}}), false},
        {"off", tr(QStringLiteral("wiz_step1")), tr(QStringLiteral("wiz_off")), false},
        {"nostart", nostart.first, nostart.second, true},
        {"fill-manual", tr(QStringLiteral("wiz_step3")), tr(QStringLiteral("wiz_fill_manual")), false},
        {"fill-manual-gtk", tr(QStringLiteral("wiz_step3")), tr(QStringLiteral("wiz_fill_manual_gtk")), false},
    };
    for (const Alone& a : cards) {
      spotlight::Card card(lang == QLatin1String("fa"));
      std::vector<spotlight::CardButton> buttons;
      if (a.retry) buttons.push_back({tr(QStringLiteral("wiz_retry")), [] {}, true});
      buttons.push_back({tr(QStringLiteral("wiz_cancel")), [] {}, false});
      card.set_content(a.title, a.body, buttons);
      card.show();
      card.move(200, 150);
      settle(800);
      const QRect r = card.frameGeometry().adjusted(-20, -20, 20, 20);
      const QString file = out + QStringLiteral("/wizard_card_%1_%2.png").arg(QString::fromLatin1(a.name), lang);
      QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
      std::printf("%s\n", qPrintable(file));
    }
  }

  QTemporaryDir tmp;
  // The wizard reads the same user-data folder as the Chromium it guides.
  qputenv("CHROME_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toLocal8Bit());
  const QString user_data = tmp.filePath(QStringLiteral("config/chromium"));

  // Chromium as it comes in the test profile, with its bookmarks bar shown, and in Persian.
  struct Variant {
    const char* suffix;
    QByteArray preferences;
    QString language;
    std::u16string title_word;
  };
  const Variant variants[] = {
      {"", R"({"extensions": {"ui": {"developer_mode": true}}})", QString(), u"extension"},
      {"_bar", R"({"extensions": {"ui": {"developer_mode": true}}, "bookmark_bar": {"show_on_all_tabs": true}})",
       QString(), u"extension"},
      {"_chromium-fa", R"({"extensions": {"ui": {"developer_mode": true}}})", QStringLiteral("fa"), u"افزونه"},
  };
  int status = 0;
  for (const Variant& v : variants) {
    if (v.language.isEmpty()) qunsetenv("LANGUAGE");
    else qputenv("LANGUAGE", v.language.toLocal8Bit());
    browsers::reload_environment();
    QDir(user_data).removeRecursively();
    Chromium chromium;
    if (!start_chromium(chromium, user_data, v.preferences, v.language, v.title_word, tmp.path())) {
      status = 1;
      continue;
    }
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
      const wizard::Tr tr = app::lookup_for(lang);
      wizard::InstallWizard iw(QStringLiteral("Default"), tmp.filePath(QStringLiteral("helper")), tr,
                               lang == QLatin1String("fa"), nullptr, false);
      iw.hwnd = chromium.window;
      iw.chrome_rtl = browsers::chrome_ui_rtl("chrome");
      struct Step {
        const char* which;
        const char* title;
        const char* body;
        const char* name;
      };
      // The Developer mode step, the same after "I turned it on" while Chromium's files still show
      // it off, and Load unpacked.
      for (const Step& s : {Step{"dev", "wiz_step1", "wiz_dev", "dev"},
                            Step{"dev", "wiz_step1", "wiz_dev_still_off", "dev-still-off"},
                            Step{"load", "wiz_step2", "wiz_load", "load"}}) {
        std::vector<spotlight::CardButton> buttons;
        if (QLatin1String(s.which) == QLatin1String("dev"))
          buttons.push_back({tr(QStringLiteral("wiz_dev_btn")), [] {}, true});
        buttons.push_back({tr(QStringLiteral("wiz_cancel")), [] {}, false});
        iw._show_step(QString::fromLatin1(s.which), tr(QString::fromLatin1(s.title)), tr(QString::fromLatin1(s.body)),
                      buttons);
        settle(1500);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString name = QStringLiteral("%1 %2%3").arg(lang, QString::fromLatin1(s.name), QString::fromLatin1(v.suffix));
        // The hole shows Chromium undimmed; the dimmed page around it is much darker.
        const QImage img = shot.toImage();
        const QRect hole = iw.spot->hole.translated(iw.spot->geometry().topLeft());
        const QColor inside = img.pixelColor(hole.center());
        // 300 px beside the hole, towards the middle of the screen: dimmed page, clear of the card.
        const int beside = hole.center().x() < img.width() / 2 ? hole.right() + 300 : hole.left() - 300;
        const QColor outside = img.pixelColor(beside, hole.center().y());
        if (inside.lightness() < outside.lightness() + 60) {
          std::fprintf(stderr, "wizard_screens: %s: the hole is not brighter than the dimmed page (%d vs %d)\n",
                       qPrintable(name), inside.lightness(), outside.lightness());
          status = 1;
        }
        if (iw.card->frameGeometry().intersects(hole)) {
          std::fprintf(stderr, "wizard_screens: %s: the card covers its hole\n", qPrintable(name));
          status = 1;
        }
        const QString file =
            out + QStringLiteral("/wizard_%1_%2%3.png").arg(QString::fromLatin1(s.name), lang, QString::fromLatin1(v.suffix));
        shot.save(file);
        std::printf("%s\n", qPrintable(file));
      }
      iw.spot->hide();
      iw.card->hide();
    }
    chromium.process.terminate();
    chromium.process.waitForFinished(10000);
    settle(500);
  }
  return status;
}
