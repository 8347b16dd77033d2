// GoogleTest printing of Qt's value types, so failed expectations show readable values and
// QStrings can be streamed into failure messages. Header-only, Qt Core types only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
  return os << '"' << s.toStdString() << '"';
}
inline std::ostream& operator<<(std::ostream& os, const QPoint& p) {
  return os << "QPoint(" << p.x() << ", " << p.y() << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QSize& s) {
  return os << "QSize(" << s.width() << " x " << s.height() << ")";
}
inline std::ostream& operator<<(std::ostream& os, const QRect& r) {
  if (r.isNull()) return os << "QRect(null)";
  return os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height()
            << ")";
}
