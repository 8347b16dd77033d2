// Writes PNG screenshots of the install wizard's dimmed Chromium window, its hole over the
// Developer-mode switch and over Load unpacked, and the step card, in English and Persian.
// Runs on a real X server with a window manager and a compositor (scripts/screenshots.sh starts
// one) and with real Chromium in a fresh profile whose Developer mode is on.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "app/i18n.h"
#include "spotlight/spotlight.h"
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(out);

  QTemporaryDir tmp;
  const QString profile = tmp.filePath(QStringLiteral("profile"));
  QDir().mkpath(profile + QStringLiteral("/Default"));
  QFile prefs(profile + QStringLiteral("/Default/Preferences"));
  if (!prefs.open(QIODevice::WriteOnly)) return 1;
  prefs.write(R"({"extensions": {"ui": {"developer_mode": true}}})");
  prefs.close();

  QProcess chromium;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BOARDLIFT_CHROMIUM_HEADFUL"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), tmp.path());
  chromium.setProcessEnvironment(env);
  chromium.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  chromium.start(QStringLiteral(BOARDLIFT_SOURCE_DIR "/tests/support/chromium/bin/chromium"),
                 {QStringLiteral("--user-data-dir=") + profile, QStringLiteral("--test-type"),
                  QStringLiteral("--disable-features=Translate"), QStringLiteral("about:blank")});
  // Chromium opens no chrome:// page from its command line: the address is typed, as the wizard
  // does.
  winutil::Hwnd h = 0;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000 && !(h = winutil::find_chrome_window(u"extension"))) {
    if (const winutil::Hwnd any = winutil::find_chrome_window(u"")) {
      winutil::bring_to_front(any);
      winutil::type_url_in_foreground_chrome(u"chrome://extensions");
      settle(2000);
    }
    settle(200);
  }
  if (!h) {
    std::fprintf(stderr, "wizard_screens: Chromium's extensions page did not show; windows:\n");
    for (winutil::Hwnd w : winutil::top_windows())
      std::fprintf(stderr, "  %s | %s | %s\n", QString::fromStdU16String(winutil::_cls(w)).toUtf8().constData(),
                   QString::fromStdU16String(winutil::_text(w)).toUtf8().constData(),
                   QString::fromStdU16String(winutil::_image(winutil::_pid(w))).toUtf8().constData());
    return 1;
  }
  winutil::maximize(h);
  winutil::bring_to_front(h);
  settle(2500);

  int status = 0;
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")}) {
    const wizard::Tr tr = app::lookup_for(lang);
    wizard::InstallWizard iw(QStringLiteral("Default"), tmp.filePath(QStringLiteral("helper")), tr,
                             lang == QLatin1String("fa"), nullptr, false);
    iw.hwnd = h;
    struct Step {
      const char* which;
      const char* title;
      const char* body;
    };
    for (const Step& s : {Step{"dev", "wiz_step1", "wiz_dev"}, Step{"load", "wiz_step2", "wiz_load"}}) {
      std::vector<spotlight::CardButton> buttons;
      if (QLatin1String(s.which) == QLatin1String("dev")) buttons.push_back({tr(QStringLiteral("wiz_dev_btn")), [] {}, true});
      buttons.push_back({tr(QStringLiteral("wiz_cancel")), [] {}, false});
      iw._show_step(QString::fromLatin1(s.which), tr(QString::fromLatin1(s.title)), tr(QString::fromLatin1(s.body)),
                    buttons);
      settle(1500);
      const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
      // The hole shows Chromium undimmed; the dimmed page around it is much darker.
      const QImage img = shot.toImage();
      const QRect hole = iw.spot->hole.translated(iw.spot->geometry().topLeft());
      const QColor inside = img.pixelColor(hole.center());
      // 300 px beside the hole, towards the middle of the screen: dimmed page, clear of the card.
      const int beside = hole.center().x() < img.width() / 2 ? hole.right() + 300 : hole.left() - 300;
      const QColor outside = img.pixelColor(beside, hole.center().y());
      if (inside.lightness() < outside.lightness() + 60) {
        std::fprintf(stderr, "wizard_screens: %s %s: the hole is not brighter than the dimmed page (%d vs %d)\n",
                     qPrintable(lang), s.which, inside.lightness(), outside.lightness());
        status = 1;
      }
      const QString file = out + QStringLiteral("/wizard_%1_%2.png").arg(QString::fromLatin1(s.which), lang);
      shot.save(file);
      std::printf("%s\n", qPrintable(file));
    }
    iw.spot->hide();
    iw.card->hide();
  }
  chromium.terminate();
  chromium.waitForFinished(10000);
  return status;
}
