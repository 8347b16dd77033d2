// Small helpers for tests that run inside a private X session (with_x.sh): real pointer
// clicks and keys through xdotool, and the window manager's idea of the active window.
// Header-only, Qt Core only.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace testsupport::x {

// Runs xdotool with `args` and gives back its standard output, trimmed ("" on failure).
inline QString xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  if (!p.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// A real left click at a screen point, as the X server delivers it to whatever is there.
inline void click_at(QPoint p) {
  xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
  xdotool({"click", "1"});
}

// A real key press and release (xdotool key names: "Return", "Escape", ...).
inline void key(const QString& name) { xdotool({"key", name}); }

// The X id of the window the window manager holds active, 0 when there is none.
inline unsigned long active_window() { return xdotool({"getactivewindow"}).toULong(); }

// The managed windows from bottom to top, as the window manager stacks them
// (_NET_CLIENT_LIST_STACKING).
inline QList<unsigned long> stacking() {
  QProcess p;
  p.start(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
  QList<unsigned long> out;
  if (!p.waitForFinished(10000)) return out;
  const QString text = QString::fromLocal8Bit(p.readAllStandardOutput());
  const int hash = text.indexOf('#');
  if (hash < 0) return out;
  for (const QString& part : text.mid(hash + 1).split(',', Qt::SkipEmptyParts))
    out.append(part.trimmed().toULong(nullptr, 16));
  return out;
}

// Handles events until `done` holds or `ms` milliseconds have passed; gives back `done`.
template <typename F>
bool wait_until(F done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Asks the window manager to make window `id` the active one, as a click on it would, and asks
// again each second while it is not; events are handled meanwhile, since a window of this
// process may have to answer the window manager's offer of the focus. Gives back whether it
// became the active window within `ms`.
inline bool activate(unsigned long id, int ms = 8000) {
  QElapsedTimer asked;
  return wait_until([&] {
    if (active_window() == id) return true;
    if (!asked.isValid() || asked.elapsed() >= 1000) {
      QProcess::startDetached(QStringLiteral("xdotool"), {"windowactivate", QString::number(id)});
      asked.start();
    }
    return false;
  }, ms);
}

}  // namespace testsupport::x
