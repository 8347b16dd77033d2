// What the install wizard does for the user from outside Chrome: the two automatic clicks, the
// card that asks the user to keep still meanwhile, filling Chrome's folder dialog, and keeping
// Chrome in front while the user is guided.
#include <QClipboard>
#include <QGuiApplication>

#include "platform/desktop.h"
#include "spotlight/spotlight.h"
#include "wizard/wizard.h"

namespace wizard {

bool InstallWizard::_title_ok() const {
  try {
    // Chrome's title for its extensions page in English, or in Persian («افزونه‌ها»).
    const std::u16string title = platform::unicode_lower(winutil::_text(hwnd));
    return title.find(u"extension") != std::u16string::npos || title.find(u"افزونه") != std::u16string::npos;
  } catch (...) {
    return false;
  }
}

void InstallWizard::_auto_card() {
  spot->hide();
  card->set_content(_t(QStringLiteral("wiz_auto_title")), _t(QStringLiteral("wiz_auto")), {_cancel_button()});
  card->move(geom::centred(_to_logical(winutil::rect(hwnd)), card->width(), 0.4));
  card->show();
  card->raise();
}

bool InstallWizard::_auto_click(const QString& which) {
  auto [win, pg] = _page();
  const double s = _scale();
  if (!winutil::is_maximized(hwnd)) {
    winutil::maximize(hwnd);
    winutil::pause(0.5);
    std::tie(win, pg) = _page();
  }
  if (!winutil::bring_to_front(hwnd)) return false;
  winutil::pause(0.3);
  if (winutil::user32.GetForegroundWindow() != hwnd) return false;
  const auto [x, y] = geom::click_point(which, pg, s, chrome_rtl);
  winutil::click_screen(x, y);
  return true;
}

void InstallWizard::_keep_focus() {
  if (winutil::foreground_is_ours_or_chrome()) {
    if (!winutil::is_maximized(hwnd) && (state == QLatin1String("dev") || state == QLatin1String("load")))
      winutil::maximize(hwnd);
    return;
  }
  winutil::bring_to_front(hwnd);
}

void InstallWizard::_fill() {
  const Hwnd dlg = winutil::find_chrome_dialog();
  if (!dlg) return;
  filled = winutil::fill_folder_dialog(dlg, ext_dir.toStdU16String());
  fill_wait = 0;
  // The user can paste it by hand when the dialog did not take it.
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(ext_dir);
}

}  // namespace wizard
