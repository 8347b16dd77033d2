/*
 * Keeps the program folder in a function-local static, from which the paths of shipped files are
 * built.
 */
#include "start/program.h"

#include <QDir>

#include "platform/program_dir.h"

namespace start {

const QString& BASE() {
  static const QString base = QDir::fromNativeSeparators(QString::fromStdString(platform::program_dir()));
  return base;
}

QString base_path(const QString& rel) { return BASE() + QLatin1Char('/') + rel; }

}  // namespace start
