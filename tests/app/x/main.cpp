// The main window's desktop tests: real windows on the X server that with_x.sh started.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The settings file's place follows the private LOCALAPPDATA that the fixture's static set-up
  // chose, whatever order the static initialisers ran in.
  app::reload_environment();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
