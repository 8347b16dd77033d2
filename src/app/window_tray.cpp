// The tray icon and its menu, hiding the window there, and quitting the program.
#include "app/window.h"

#include "app/window_support.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>

namespace app {

void Window::_make_tray() {
  tray = new QSystemTrayIcon(qApp->windowIcon(), this);
  tray->setToolTip(QString::fromUtf8("Olvenstra — Boardlift"));
  _tray_menu = new QMenu(this);
  act_open = _tray_menu->addAction(QString());
  connect(act_open, &QAction::triggered, this, [this] { show_window(); });
  act_stop = _tray_menu->addAction(QString());
  connect(act_stop, &QAction::triggered, this, [this] { stop_from_tray(); });
  _tray_menu->addSeparator();
  act_quit = _tray_menu->addAction(QString());
  connect(act_quit, &QAction::triggered, this, [this] { quit_app(); });
  tray->setContextMenu(_tray_menu);
  // A click or a double click on the icon brings the window back; the menu opens by itself.
  connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) show_window();
  });
  connect(tray, &QSystemTrayIcon::messageClicked, this, [this] { show_window(); });
}

void Window::_tray_labels() {
  if (!_tray_menu) return;
  act_open->setText(tr_(QStringLiteral("tray_open")));
  act_stop->setText(tr_(QStringLiteral("tray_stop")));
  act_quit->setText(tr_(QStringLiteral("tray_quit")));
}

void Window::hide_to_tray(bool announce) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    showMinimized();
    return;
  }
  _tray_labels();
  tray->show();
  hide();
  if (announce)
    tray->showMessage(tr_(QStringLiteral("tray_title")),
                      tr_(running() ? QStringLiteral("tray_hidden") : QStringLiteral("tray_idle")),
                      QSystemTrayIcon::Information, 9000);
}

void Window::quit_app() {
  if (running()) {
    show_window();
    const int answer = dlg(tr_(QStringLiteral("quit_title")), tr_(QStringLiteral("quit_running")),
                           {make_button(tr_(QStringLiteral("wiz_cancel")), false),
                            make_button(tr_(QStringLiteral("quit_yes")), true)},
                           QStringLiteral("warn"));
    if (answer != 1) return;
  }
  _really_quit = true;
  close();
}

void Window::closeEvent(QCloseEvent* e) {
  save_form();
  if (!_really_quit && QSystemTrayIcon::isSystemTrayAvailable()) {
    e->ignore();
    hide_to_tray(true);
    return;
  }
  if (running()) {
    worker->stop();
    if (!worker->wait(8000)) {
      // Quitting does not wait any longer. The job's thread would go on using the translation
      // table and other static data while the static destructors run at the end of the process,
      // so the process ends here without running them (the settings were saved above); its
      // tray icon goes first.
      if (tray) tray->hide();
      std::fflush(nullptr);
      std::_Exit(0);
    }
  }
  if (tray) tray->hide();
  QWidget::closeEvent(e);
  QApplication::quit();
}

}  // namespace app
