// The install wizard: its run from the opening card to the success card, and the state machine
// that walks Chrome's extensions page: "launch" (find Chrome in front, type the page's address),
// "page" (let it load), "dev" (Developer mode on), "load" (Load unpacked pressed, so the folder
// dialog opens), "dialog" (fill and confirm it) and "verify" (wait for the helper to show up
// loaded and switched on). Where Chrome's windows cannot be seen the user gets every step at once
// ("manual"); while Chrome runs nowhere the card says so ("gone").
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <exception>

#include "browsers/browsers.h"
#include "spotlight/spotlight.h"
#include "wizard/wizard.h"

namespace wizard {

using spotlight::CardButton;

InstallWizard::InstallWizard(const QString& profile_, const QString& ext_dir_, Tr text, bool rtl, QObject* parent,
                             bool auto_mode)
    : QObject(parent),
      profile(profile_),
      ext_dir(ext_dir_),
      tr_(std::move(text)),
      spot(std::make_unique<spotlight::Spotlight>()),
      card(std::make_unique<spotlight::Card>(rtl)),
      auto_(auto_mode),
      timer(new QTimer(this)) {
  connect(timer, &QTimer::timeout, this, &InstallWizard::tick);
  card->installEventFilter(this);
  spot->installEventFilter(this);
}

InstallWizard::~InstallWizard() = default;

// A card that stands over no control: in the middle of the primary screen.
static void centre(spotlight::Card& card) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    card.move(screen->geometry().center() - QPoint(220, 100));
}

bool InstallWizard::eventFilter(QObject* watched, QEvent* event) {
  // A card or overlay closed from outside (the window manager's close, Alt+F4): the run ends
  // as the card's own button would end it, once control is back in the event loop.
  if (event->type() == QEvent::Close && !_closing && !_ended && (watched == card.get() || watched == spot.get()))
    QMetaObject::invokeMethod(this, [this] {
      if (_ended) return;
      if (_confirmed) close_ok();
      else cancel();
    }, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

void InstallWizard::_close_windows() {
  _closing = true;
  spot->close();
  card->close();
  _closing = false;
}

CardButton InstallWizard::_cancel_button() { return {_t(QStringLiteral("wiz_cancel")), [this] { cancel(); }, false}; }

void InstallWizard::_read_chrome_ui() {
  try {
    chrome_rtl = browsers::chrome_ui_rtl("chrome");
  } catch (...) {
    chrome_rtl = false;
  }
}

CardButton InstallWizard::_paste_button() {
  return {_t(QStringLiteral("wiz_paste")),
          [this] {
            try {
              // With no folder dialog left to fill, the button sends the user back to Load
              // unpacked, which opens it again.
              if (winutil::find_chrome_dialog()) _fill();
              else if (!_ended) _show_load_again();
            } catch (...) {
              // the button only tries; the ticks go on trying
            }
          },
          true};
}

void InstallWizard::start() {
  _read_chrome_ui();
  _show_opening();
  launched = open_blank_chrome(profile, "install");
  if (!launched) {
    cancel();
    return;
  }
  timer->start(450);
}

void InstallWizard::_show_opening() {
  card->set_content(_t(QStringLiteral("wiz_open_title")), _t(QStringLiteral("wiz_open")), {_cancel_button()});
  centre(*card);
  card->show();
}

// Chrome's windows cannot be seen: every step is on the card at once, the folder on the
// clipboard, and the profile's files tell when the helper is on.
void InstallWizard::_show_manual() {
  state = QStringLiteral("manual");
  step.clear();
  spot->hide();
  QString body = _t(QStringLiteral("wiz_manual"));
  body.replace(QStringLiteral("{folder}"), ext_dir.toHtmlEscaped());
  card->set_content(_t(QStringLiteral("wiz_manual_title")), body, {_cancel_button()});
  centre(*card);
  card->show();
  card->raise();
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(ext_dir);
}

// Chrome runs nowhere (it closed, crashed or refused to start): the user may start it again.
// Whatever step the run was at, it starts over from finding Chrome in front once Chrome is
// back; the steps already done (Developer mode on) are then passed by what the profile shows.
void InstallWizard::_show_gone() {
  state = QStringLiteral("gone");
  _forget_chrome();
  spot->hide();
  const auto [title, body] = gone_texts(tr_, launched);
  card->set_content(title, body, {{_t(QStringLiteral("wiz_retry")), [this] { _retry(); }, true}, _cancel_button()});
  centre(*card);
  card->show();
  card->raise();
}

void InstallWizard::_forget_chrome() {
  hwnd = 0;
  step.clear();
  auto_stage.clear();
  auto_ticks = 0;
  state_ticks = 0;
  filled = false;
  fills = 0;
  fill_wait = 0;
  dialog_gone = 0;
  lost = 0;
  dev_forced = false;
  dev_wait = 0;
}

// Chrome's window went away at a later step: the card says Chrome is gone, or the wizard waits,
// or it looks for a Chrome window in front afresh, as at the start.
void InstallWizard::_lost() {
  spot->hide();
  switch (window_lost(lost)) {
    case Lost::gone: _show_gone(); return;
    case Lost::wait: return;
    case Lost::look_again: break;
  }
  state = QStringLiteral("launch");
  ticks = 0;
  _forget_chrome();
  _show_opening();
}

// The folder dialog went away unfilled (the user cancelled it): back to Load unpacked, lit for
// the user to press; the wizard clicks it no more in this run.
void InstallWizard::_show_load_again() {
  state = QStringLiteral("load");
  ticks = 0;
  state_ticks = 0;
  filled = false;
  dialog_gone = 0;
  auto_ = false;
  auto_stage.clear();
  step = QStringLiteral("load");
  _show_step(QStringLiteral("load"), _t(QStringLiteral("wiz_step2")), _t(QStringLiteral("wiz_load")),
             {_cancel_button()});
}

void InstallWizard::_retry() {
  if (_ended) return;
  auto again = open_blank_chrome(profile, "install");
  if (!again) return;
  launched = std::move(again);
  state = QStringLiteral("launch");
  ticks = 0;
  _show_opening();
}

void InstallWizard::_emit(bool ok) {
  if (_ended) return;  // one run, one answer
  _ended = true;
  emit finished(ok);
}

void InstallWizard::cancel() {
  timer->stop();
  _close_windows();
  _emit(false);
}

void InstallWizard::done() {
  timer->stop();
  _confirmed = true;
  spot->hide();
  card->set_content(_t(QStringLiteral("wiz_done_title")), _t(QStringLiteral("wiz_done")),
                    {{_t(QStringLiteral("wiz_close")), [this] { close_ok(); }, true}});
  if (hwnd) card->move(geom::centred(_to_logical(winutil::rect(hwnd)), card->width(), 0.35));
  card->show();
  QTimer::singleShot(4000, this, &InstallWizard::close_ok);
}

void InstallWizard::close_ok() {
  // Whichever comes first of OK, the timer and a close from outside ends the run; the later
  // ones find it ended.
  if (!_confirmed || _ended) return;
  _close_windows();
  _emit(true);
}

QString InstallWizard::ext_state() {
  return QString::fromStdString(browsers::extension_state("chrome", profile.toStdString(), ext_dir.toStdString()));
}

void InstallWizard::_show_step(const QString& which, const QString& title, const QString& body,
                               const std::vector<CardButton>& buttons) {
  card->set_content(title, body, buttons);
  _place(which);
}

void InstallWizard::tick() {
  try {
    _tick();
  } catch (const std::exception& e) {
    qWarning().noquote() << "install wizard: this tick failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "install wizard: this tick failed";
  }
}

void InstallWizard::_tick() {
  ++ticks;
  if (state == QLatin1String("launch") || state == QLatin1String("page") || state == QLatin1String("manual") ||
      state == QLatin1String("gone")) {
    // Before Chrome's page is up too, a helper loaded and switched on (by hand, say) ends the run.
    const QString st = ext_state();
    if (st == QLatin1String("enabled")) {
      done();
      return;
    }
    if (state == QLatin1String("launch")) {
      _launch();
    } else if (state == QLatin1String("page")) {
      if (!winutil::user32.IsWindow(hwnd)) _lost();
      else if (ticks >= 6) {
        state = QStringLiteral("dev");
        ticks = 0;
        step.clear();
        _read_chrome_ui();
      }
    } else if (state == QLatin1String("manual")) {
      if (ticks >= kGoneTicks && chrome_gone()) _show_gone();
      else if (st == QLatin1String("disabled") && step != QLatin1String("off")) _show_off();
      else if (st != QLatin1String("disabled") && step == QLatin1String("off")) _show_manual();
    } else if (!chrome_gone()) {  // "gone": Chrome is back, started by the user or by Try again
      state = QStringLiteral("launch");
      ticks = 0;
      _show_opening();
    }
    return;
  }
  if (!winutil::user32.IsWindow(hwnd)) {
    _lost();
    return;
  }
  _keep_focus();
  const QString st = ext_state();
  if (st == QLatin1String("enabled")) {
    done();
    return;
  }
  if (st == QLatin1String("disabled")) {
    if (step != QLatin1String("off")) _show_off();
    return;
  }
  if (state == QLatin1String("dev")) {
    _dev();
  } else if (state == QLatin1String("load")) {
    _load();
  } else if (state == QLatin1String("dialog")) {
    _dialog();
  } else if (state == QLatin1String("verify")) {
    if (ticks == 12) {
      card->set_content(_t(QStringLiteral("wiz_step3")), _t(QStringLiteral("wiz_enable")), {_cancel_button()});
      card->show();
    }
    if (ticks > 40) {
      state = QStringLiteral("load");
      step.clear();
      filled = false;
    }
  }
}

// The folder dialog: filled on its 2nd tick; a fill that failed, or whose dialog is still open
// kFillWait ticks later (its OK press missed), is made again, kMaxFills times in all; then the
// card asks the user to do it, and the helper showing up in the profile ends the run as ever.
// A dialog gone unfilled (cancelled) sends the user back to Load unpacked.
void InstallWizard::_dialog() {
  const Hwnd d = winutil::find_chrome_dialog();
  if (d) dialog_gone = 0;
  if (d && filled && ++fill_wait > kFillWait) filled = false;
  if (d && !filled && ticks >= 2) {
    if (fills < kMaxFills) {
      ++fills;
      _fill();
    } else if (step != QLatin1String("fill")) {
      step = QStringLiteral("fill");
      // The card names the dialog's accept button as this system labels it.
      const bool gtk = winutil::desktop().folder_dialog_accept() == platform::FolderDialogAccept::open;
      card->set_content(_t(QStringLiteral("wiz_step3")),
                        gtk ? _t(QStringLiteral("wiz_fill_manual_gtk")) : _t(QStringLiteral("wiz_fill_manual")),
                        {_paste_button(), _cancel_button()});
      card->show();
      card->raise();
    }
  }
  if (!d && filled) {
    state = QStringLiteral("verify");
    ticks = 0;
  } else if (!d && ++dialog_gone >= kDialogGoneTicks) {
    _show_load_again();
  }
}

void InstallWizard::_launch() {
  const Hwnd h = winutil::foreground_chrome();
  if (!h) {
    switch (no_chrome(ticks)) {
      case NoChrome::gone: _show_gone(); return;
      case NoChrome::unseen: _show_manual(); return;
      case NoChrome::wait: break;
    }
    if (ticks > 24)
      card->set_content(_t(QStringLiteral("wiz_open_title")), _t(QStringLiteral("wiz_click_chrome")),
                        {_cancel_button()});
    return;
  }
  if (ticks < 4) return;
  hwnd = h;
  winutil::maximize(h);
  winutil::bring_to_front(h);
  const std::string page = browsers::browser_entry("chrome").ext_page;
  if (winutil::type_url_in_foreground_chrome(QString::fromStdString(page).toStdU16String())) {
    state = QStringLiteral("page");
    ticks = 0;
  }
}

void InstallWizard::_show_off() {
  step = QStringLiteral("off");
  spot->hide();
  card->set_content(_t(QStringLiteral("wiz_step1")), _t(QStringLiteral("wiz_off")), {_cancel_button()});
  // Without Chrome's window (the manual path) the card stays where it was.
  if (winutil::user32.IsWindow(hwnd))
    card->move(geom::centred(_to_logical(winutil::rect(hwnd)), card->width(), 0.3));
  card->show();
  card->raise();
}

// One automatic-path tick of a step: click its control when that has not worked yet, else count
// the ticks since the click and give up on the automatic path after 15 of them.
void InstallWizard::_auto_step(const QString& which) {
  if (auto_stage != which) {
    _auto_card();
    if (_auto_click(which)) {
      auto_stage = which;
      auto_ticks = 0;
    } else {
      ++auto_fail;
      if (auto_fail >= 5) auto_ = false;
    }
    return;
  }
  ++auto_ticks;
  if (auto_ticks > 14) {
    auto_ = false;
    step.clear();
  }
}

void InstallWizard::_dev_done() {
  dev_forced = true;
  dev_wait = 0;
}

void InstallWizard::_show_dev(const QString& body_key) {
  _show_step(QStringLiteral("dev"), _t(QStringLiteral("wiz_step1")), _t(body_key),
             {{_t(QStringLiteral("wiz_dev_btn")), [this] { _dev_done(); }, true}, _cancel_button()});
}

void InstallWizard::_dev() {
  if (browsers::dev_mode_on("chrome", profile.toStdString())) {
    state = QStringLiteral("load");
    step.clear();
    state_ticks = 0;
    auto_stage.clear();
    dev_forced = false;
    return;
  }
  if (dev_forced) {
    // The user said it is on: Chrome records the switch in the profile some seconds after the
    // click (it writes its preferences every 10 s at most), so the wizard waits that long for it,
    // and clicks nothing meanwhile.
    ++dev_wait;
    if (dev_wait == 1) {
      step = QStringLiteral("dev");
      _show_step(QStringLiteral("dev"), _t(QStringLiteral("wiz_step1")), _t(QStringLiteral("wiz_dev_wait")),
                 {_cancel_button()});
    } else if (dev_wait > kDevWaitTicks) {
      dev_forced = false;
      step = QStringLiteral("dev");
      _show_dev(QStringLiteral("wiz_dev_still_off"));
    } else if (ticks % 2 == 0) {
      _place(QStringLiteral("dev"));
    }
    return;
  }
  if (auto_ && _title_ok()) {
    _auto_step(QStringLiteral("dev"));
    return;
  }
  if (step != QLatin1String("dev")) {
    step = QStringLiteral("dev");
    _show_dev(QStringLiteral("wiz_dev"));
  } else if (ticks % 2 == 0) {
    _place(QStringLiteral("dev"));
  }
}

void InstallWizard::_load() {
  if (winutil::find_chrome_dialog()) {
    state = QStringLiteral("dialog");
    ticks = 0;
    step.clear();
    fills = 0;
    fill_wait = 0;
    dialog_gone = 0;
    spot->hide();
    card->set_content(_t(QStringLiteral("wiz_step3")), _t(QStringLiteral("wiz_fill")),
                      {_paste_button(), _cancel_button()});
    return;
  }
  ++state_ticks;
  if (auto_ && _title_ok()) {
    if (state_ticks >= 3) _auto_step(QStringLiteral("load"));
    return;
  }
  if (step != QLatin1String("load")) {
    step = QStringLiteral("load");
    _show_step(QStringLiteral("load"), _t(QStringLiteral("wiz_step2")), _t(QStringLiteral("wiz_load")),
               {_cancel_button()});
  } else if (ticks % 2 == 0) {
    _place(QStringLiteral("load"));
  }
}

}  // namespace wizard
