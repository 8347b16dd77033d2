// The start-up tests run with a real QApplication on Qt's offscreen platform, with the shipped
// fonts registered when the checkout has them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include "start/entry.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QStringLiteral(BOARDLIFT_SOURCE_DIR "/fonts/") + QLatin1String(f));
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
