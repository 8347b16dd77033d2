#include "start/entry.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "start/language.h"
#include "start/program.h"

namespace start {

int main(int argc, char** argv, Load load) {
  BASE();  // fixed before anything else: the shipped data lie beside the executable
  QApplication app(argc, argv);
  // The program lives on in the tray when its last window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  for (const char* f : FONT_FILES) QFontDatabase::addApplicationFont(base_path(QStringLiteral("fonts/") + QLatin1String(f)));
  QApplication::setFont(QFont(QStringLiteral("Vazir"), 10));
  // The log box asks for Consolas; where it is missing, Vazir (the fallback monospace faces
  // draw Persian with wide, broken joins).
  QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("Vazir"));
  const QIcon icon(base_path(QStringLiteral("assets/icon.ico")));
  QApplication::setWindowIcon(icon);

  Startup startup(std::move(load), splash_language(), icon);
  startup.begin();
  return QApplication::exec();
}

}  // namespace start
