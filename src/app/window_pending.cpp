// The helper-status, tray, update and wizard hooks of the main window, in their plainest form,
// until the files that bring their whole behaviour land (each takes its functions out of here):
// the helper status line and the tray, quitting, the update check and the about box; the
// install, remove and reinstall actions. Until then their buttons stay unconnected.
#include "app/window.h"

#include "app/window_support.h"

#include <QCloseEvent>
#include <QComboBox>

namespace app {

browsers::ExtensionInfo Window::inspect() {
  QString profile = c_profile ? c_profile->currentData().toString() : QString();
  if (profile.isEmpty()) profile = QStringLiteral("Default");
  try {
    info = browsers::inspect_extension("chrome", profile.toStdString(), ext_dir, EXT_SRC);
  } catch (...) {
    info = browsers::ExtensionInfo{};
  }
  return info;
}

QString Window::ext_state() { return QString::fromStdString(inspect().state); }

QStringList Window::issue_lines(const std::optional<browsers::ExtensionInfo>& given) {
  const browsers::ExtensionInfo& rec = given ? *given : info;
  QStringList out;
  for (const auto& issue : rec.issues)
    out << fill(tr_(QStringLiteral("iss_") + QString::fromStdString(issue.code)),
                {{QStringLiteral("d"), QString::fromStdString(issue.detail)}});
  return out;
}

bool Window::_msg(const QString& title, const QString& text, const QString& yes, const QString& no,
                  const QString& icon) {
  return dlg(title, text, {make_button(no, false), make_button(yes, true)}, icon) == 1;
}

void Window::refresh_ext() {}
void Window::install_help() {}
void Window::remove_help(bool then_install) { Q_UNUSED(then_install); }
void Window::reinstall_help() {}
void Window::start_install(bool auto_mode) { Q_UNUSED(auto_mode); }
void Window::_make_tray() {}
void Window::_tray_labels() {}

void Window::hide_to_tray(bool announce) {
  Q_UNUSED(announce);
  // without a tray icon the window is only minimised
  showMinimized();
}

void Window::quit_app() {}
void Window::check_update() {}
void Window::about() {}

void Window::closeEvent(QCloseEvent* e) {
  save_form();
  QWidget::closeEvent(e);
}

}  // namespace app
