// Writes splash frames at fixed angles in both languages as PNG files, for people to look at:
//   splash_frames OUTDIR [ICON.png]
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "start/entry.h"
#include "start/splash.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: splash_frames OUTDIR [ICON.png]\n");
    return 2;
  }
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QStringLiteral(BOARDLIFT_SOURCE_DIR "/fonts/") + QLatin1String(f));
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  const QPixmap icon = start::splash_icon(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                                   : QStringLiteral(BOARDLIFT_SOURCE_DIR "/assets/icon.png"));
  for (const char* lang : {"en", "fa"}) {
    for (int angle : {0, 90, 180, 270}) {
      // on a light backdrop, so the shadow and the transparent corners show
      QImage img(start::SPLASH_W, start::SPLASH_H, QImage::Format_ARGB32_Premultiplied);
      img.fill(QColor(0xe8, 0xe8, 0xe8));
      QPainter p(&img);
      start::paint_splash(p, img.width(), img.height(), angle, icon, lang);
      p.end();
      const QString path = QStringLiteral("%1/splash_%2_%3.png").arg(out, QLatin1String(lang)).arg(angle, 3, 10, QLatin1Char('0'));
      if (!img.save(path)) return 1;
      std::printf("%s\n", qPrintable(path));
    }
  }
  return 0;
}
