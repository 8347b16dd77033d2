// Builds the main window offscreen at the given size, as the program would in the same
// environment, and prints where the centre of its quit button (or, with "start", of its Start
// button, or with "browse" of the folder's Browse button) lies in window coordinates:
//   quit_probe WIDTH HEIGHT [start|browse]
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/window.h"
#include "start/entry.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QStringLiteral(BOARDLIFT_BIN_DIR "/fonts/") + QLatin1String(f));
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));
  QApplication::setWindowIcon(QIcon(QStringLiteral(BOARDLIFT_BIN_DIR "/assets/icon.ico")));
  app::Window w;
  w.resize(std::atoi(argv[1]), std::atoi(argv[2]));
  w.show();
  QCoreApplication::processEvents();
  const std::string_view which = argc > 3 ? argv[3] : "";
  QPushButton* b = which == "start" ? w.b_start : which == "browse" ? w.b_browse : w.b_quit;
  const QPoint c = b->mapTo(&w, b->rect().center());
  std::printf("%d %d\n", c.x(), c.y());
  std::fflush(stdout);
  std::_Exit(0);  // whatever the window left running, the answer is out
}
