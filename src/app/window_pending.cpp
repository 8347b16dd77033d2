// The install, remove and reinstall actions of the main window, in their plainest form, until
// the wizards' file lands and takes them out of here. Until then their buttons stay unconnected.
#include "app/window.h"

#include "app/window_support.h"

namespace app {

bool Window::_msg(const QString& title, const QString& text, const QString& yes, const QString& no,
                  const QString& icon) {
  return dlg(title, text, {make_button(no, false), make_button(yes, true)}, icon) == 1;
}

void Window::install_help() {}
void Window::remove_help(bool then_install) { Q_UNUSED(then_install); }
void Window::reinstall_help() {}
void Window::start_install(bool auto_mode) { Q_UNUSED(auto_mode); }

}  // namespace app
