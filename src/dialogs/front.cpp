#include "dialogs/front.h"

#include "platform/foreground.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace dialogs {

namespace {

// One try at the foreground.
void go(QWidget* w) {
  w->raise();
  w->activateWindow();
  platform::ForegroundCalls* calls = platform::system_foreground_calls();
  if (!calls) return;
  platform::take_foreground(*calls, static_cast<platform::WindowHandle>(w->winId()));
}

}  // namespace

void front(QWidget* w) { front_with(w, go); }

void front_with(QWidget* w, std::function<void(QWidget*)> run) {
  QPointer<QWidget> target(w);
  for (int ms : FRONT_DELAYS_MS) {
    // A window that has gone, or was answered and hidden again before this try, is left
    // alone: showing it again would bring back a closed box.
    QTimer::singleShot(ms, [target, run] {
      if (target && target->isVisible()) run(target.data());
    });
  }
}

}  // namespace dialogs
