// The X11 desktop: see desktop_x11.h.
#include "platform/desktop_x11.h"

namespace platform {

std::unique_ptr<Desktop> x11_desktop() { return nullptr; }

}  // namespace platform
