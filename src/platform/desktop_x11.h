// The X11 desktop (desktop_x11.cpp): Xlib, XTest and the window manager's EWMH hints.
#pragma once

#include <memory>

#include "platform/desktop.h"

namespace platform {

// A desktop on the display named by DISPLAY; null when none can be opened (no DISPLAY, as under
// Wayland without X11, or the server refuses us).
std::unique_ptr<Desktop> x11_desktop();

}  // namespace platform
