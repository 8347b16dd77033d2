// The start-up tests run with a real QApplication on Qt's offscreen platform, with the shipped
// fonts registered when the checkout has them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include "start/entry.h"
#include "support/test_util.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Whatever a test starts (a window, the helper folder, the settings file) stays in a home of
  // the tests' own, never the user's.
  static testsupport::TempDir home("start-home");
  for (const char* var : {"HOME", "LOCALAPPDATA", "CHROME_CONFIG_HOME"}) qputenv(var, home.str().c_str());
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_DATA_HOME");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QStringLiteral(BOARDLIFT_SOURCE_DIR "/fonts/") + QLatin1String(f));
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
