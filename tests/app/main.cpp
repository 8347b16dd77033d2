// The window module's tests run with a widget application object, as the program does, on Qt's
// offscreen platform unless the caller chose another (tests that need a real X server set
// QT_QPA_PLATFORM=xcb themselves under tests/support/x/with_x.sh).
//
// "test_app --settings-child <path>" is no test run: it is the child that the settings tests
// kill in the middle of a save.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <cstring>

int settings_child_main(int argc, char** argv);

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--settings-child") == 0) return settings_child_main(argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The settings file's place follows the environment that the test files' static set-up chose
  // (a private LOCALAPPDATA), whatever order the static initialisers ran in.
  app::reload_environment();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
