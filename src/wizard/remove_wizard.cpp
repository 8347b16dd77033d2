// The remove wizard: it opens the helper's own entry of Chrome's extensions page, tells the user
// which two buttons to press there, and ends once the profile's files no longer hold the helper.
// It clicks nothing in Chrome. Where Chrome's windows cannot be seen the card tells the user the
// address to open ("manual"); while Chrome runs nowhere it says so ("gone").
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <exception>

#include "browsers/browsers.h"
#include "wizard/wizard.h"

namespace wizard {

using spotlight::CardButton;

bool is_extension_id(const QString& text) {
  static const QRegularExpression id(QStringLiteral("\\A[a-p]{32}\\z"));
  return id.match(text).hasMatch();
}

RemoveWizard::RemoveWizard(const QString& profile_, const QString& ext_dir_, const std::optional<QString>& ext_id_,
                           Tr text, bool rtl, QObject* parent)
    : QObject(parent),
      profile(profile_),
      ext_dir(ext_dir_),
      ext_id(ext_id_),
      tr_(std::move(text)),
      card(std::make_unique<spotlight::Card>(rtl)),
      timer(new QTimer(this)) {
  connect(timer, &QTimer::timeout, this, &RemoveWizard::tick);
  card->installEventFilter(this);
}

RemoveWizard::~RemoveWizard() = default;

bool RemoveWizard::eventFilter(QObject* watched, QEvent* event) {
  // The card closed from outside (the window manager's close, Alt+F4): the run ends as the
  // card's own button would end it, once control is back in the event loop.
  if (event->type() == QEvent::Close && !_closing && !_ended && watched == card.get())
    QMetaObject::invokeMethod(this, [this] {
      if (_ended) return;
      if (_removed) _ok();
      else cancel();
    }, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

void RemoveWizard::_close_card() {
  _closing = true;
  card->close();
  _closing = false;
}

void RemoveWizard::start() {
  _show_opening();
  launched = open_blank_chrome(profile, "remove");
  if (!launched) {
    cancel();
    return;
  }
  timer->start(450);
}

void RemoveWizard::_show_opening() {
  card->set_content(tr_(QStringLiteral("rm_title")), tr_(QStringLiteral("rm_open")),
                    {{tr_(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}});
  _center();
}

// Chrome's windows cannot be seen: the card tells the user where to go and what to press, with
// the address on the clipboard; the end test still ends the run.
void RemoveWizard::_show_manual() {
  state = QStringLiteral("manual");
  QString body = tr_(QStringLiteral("rm_manual"));
  body.replace(QStringLiteral("{address}"), address().toHtmlEscaped());
  card->set_content(tr_(QStringLiteral("rm_title")), body,
                    {{tr_(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}});
  _center();
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(address());
}

// Chrome runs nowhere (it closed, crashed or refused to start): the user may start it again.
void RemoveWizard::_show_gone() {
  state = QStringLiteral("gone");
  hwnd = 0;
  lost = 0;
  const auto [title, body] = gone_texts(tr_, launched);
  card->set_content(title, body,
                    {{tr_(QStringLiteral("wiz_retry")), [this] { _retry(); }, true},
                     {tr_(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}});
  _center();
}

// Chrome's window went away at the page or guide step: the card says Chrome is gone, or the
// wizard waits, or it looks for a Chrome window in front afresh to open the helper's page in.
void RemoveWizard::_lost() {
  switch (window_lost(lost)) {
    case Lost::gone: _show_gone(); return;
    case Lost::wait: return;
    case Lost::look_again: break;
  }
  state = QStringLiteral("launch");
  ticks = 0;
  hwnd = 0;
  lost = 0;
  _show_opening();
}

void RemoveWizard::_retry() {
  if (_ended) return;
  auto again = open_blank_chrome(profile, "remove");
  if (!again) return;
  launched = std::move(again);
  state = QStringLiteral("launch");
  ticks = 0;
  _show_opening();
}

void RemoveWizard::_emit(bool ok) {
  if (_ended) return;
  _ended = true;
  emit finished(ok);
}

void RemoveWizard::cancel() {
  timer->stop();
  _close_card();
  _emit(false);
}

void RemoveWizard::_ok() {
  // Whichever comes first of OK, the timer and a close from outside ends the run; the later
  // ones find it ended.
  if (!_removed || _ended) return;
  timer->stop();
  _close_card();
  _emit(true);
}

void RemoveWizard::_center(double frac) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (hwnd && winutil::user32.IsWindow(hwnd)) {
    double k = screen ? screen->devicePixelRatio() : 1.0;
    if (k == 0) k = 1.0;
    card->move(geom::centred_physical(winutil::rect(hwnd), k, card->width(), frac));
  } else if (screen) {
    card->move(screen->geometry().center() - QPoint(220, 100));
  }
  card->show();
  card->raise();
}

QString RemoveWizard::address() const {
  // Only an id of Chrome's own form is typed: anything else from a profile file could carry
  // other keys (an Enter, another address) into Chrome's address bar.
  if (ext_id && is_extension_id(*ext_id)) return QStringLiteral("chrome://extensions/?id=") + *ext_id;
  return QStringLiteral("chrome://extensions");
}

void RemoveWizard::tick() {
  try {
    _tick();
  } catch (const std::exception& e) {
    qWarning().noquote() << "remove wizard: this tick failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "remove wizard: this tick failed";
  }
}

void RemoveWizard::_tick() {
  ++ticks;
  // Gone only when both files were read whole on this tick: a file caught while Chrome
  // rewrites it says nothing either way.
  const std::optional<std::string> st = whole_extension_state(profile.toStdString(), ext_dir.toStdString());
  if (st && *st == "none") {
    timer->stop();
    _removed = true;
    card->set_content(tr_(QStringLiteral("rm_done_title")), tr_(QStringLiteral("rm_done")),
                      {{tr_(QStringLiteral("wiz_close")), [this] { _ok(); }, true}});
    _center(0.3);
    QTimer::singleShot(2500, this, &RemoveWizard::_ok);
    return;
  }
  if (state == QLatin1String("launch")) {
    _launch();
  } else if (state == QLatin1String("manual")) {
    if (ticks >= kGoneTicks && chrome_gone()) _show_gone();
  } else if (state == QLatin1String("gone")) {
    if (!chrome_gone()) {  // Chrome is back, started by the user or by Try again
      state = QStringLiteral("launch");
      ticks = 0;
      _show_opening();
    }
  } else if (!winutil::user32.IsWindow(hwnd)) {  // "page" or "guide"
    _lost();
  } else if (state == QLatin1String("page")) {
    if (ticks >= 6) {
      state = QStringLiteral("guide");
      card->set_content(tr_(QStringLiteral("rm_title")), tr_(QStringLiteral("rm_guide")),
                        {{tr_(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}});
      _center(0.25);
    }
  }
}

void RemoveWizard::_launch() {
  const Hwnd h = winutil::foreground_chrome();
  if (!h) {
    switch (no_chrome(ticks)) {
      case NoChrome::gone: _show_gone(); return;
      case NoChrome::unseen: _show_manual(); return;
      case NoChrome::wait: break;
    }
    if (ticks > 24)
      card->set_content(tr_(QStringLiteral("rm_title")), tr_(QStringLiteral("wiz_click_chrome")),
                        {{tr_(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}});
    return;
  }
  if (ticks < 4) return;
  hwnd = h;
  winutil::maximize(h);
  winutil::bring_to_front(h);
  if (winutil::type_url_in_foreground_chrome(address().toStdU16String())) {
    state = QStringLiteral("page");
    ticks = 0;
  }
}

}  // namespace wizard
