// Taking the foreground and the keyboard for a window that has just been shown.
#pragma once

#include <functional>

class QWidget;

namespace dialogs {

// The delays of the four tries, in milliseconds after the call, in order.
inline constexpr int FRONT_DELAYS_MS[] = {0, 150, 600, 1200};

// Schedules four tries (0, 150, 600 and 1200 ms from now) at bringing `w` to the front and
// giving it the keyboard: Qt's raise and activation, then on Windows the user32 sequence of
// platform/foreground.h. A try does nothing once `w` has gone or is hidden again.
void front(QWidget* w);

// The same schedule with `run` in place of the real try; `run` is called only while `w`
// exists and is visible.
void front_with(QWidget* w, std::function<void(QWidget*)> run);

}  // namespace dialogs
