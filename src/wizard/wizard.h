// The two wizards that load the helper extension into a Chrome profile and take it out again.
//
// Each one lives for one run, is driven by its own repeating 450 ms timer on the GUI thread and
// learns what happened only by watching: which window is in front, Chrome's window title,
// whether Chrome's folder dialog is open, and what Chrome wrote into the profile's files. It
// reports the end of its run once, through `finished`.
//
// Every way its window goes away ends a run: a card (or the overlay) closed by the window
// manager, Alt+F4 included, ends it as its Cancel would, or with success once the helper was seen.
// Chrome closed at any step ends nothing: the card says Chrome is not running and offers to start
// it again, and the run goes on once Chrome is back.
//
// A tick that fails (an exception from a window query or a profile file) ends only that tick:
// the next one starts afresh, and nothing escapes into Qt's event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/browser_paths.h"
#include "spotlight/card.h"
#include "winutil/winutil.h"

class QTimer;

namespace spotlight {
class Spotlight;
}

namespace wizard {

using winutil::Hwnd;
using winutil::ScreenRect;

// A key-to-text function fixed to one language.
using Tr = std::function<QString(const QString&)>;

class InstallWizard : public QObject {
  Q_OBJECT
 public:
  // Builds the overlay, the card and the timer; shows nothing, starts nothing, touches no
  // Chrome window, process or file. ext_dir is the helper folder as text.
  InstallWizard(const QString& profile, const QString& ext_dir, Tr tr, bool rtl, QObject* parent = nullptr,
                bool auto_ = true);
  ~InstallWizard() override;

  // The opening card, Chrome opened on a blank page in the profile, the timer started; when
  // Chrome cannot be started the run ends at once with finished(false).
  void start();
  // One step of the state machine; the timer's slot.
  void tick();
  // Ends the run with finished(false): timer stopped, overlay and card closed.
  void cancel();
  // The helper was seen loaded and switched on: the success card, finished(true) on its OK or
  // 4000 ms later.
  void done();
  // Ends a confirmed run with finished(true), once: the success card's OK, its 4000 ms timer,
  // or the card closed by other means (the window manager's close, Alt+F4).
  void close_ok();
  // The helper's state in the profile: "enabled", "disabled" or "none".
  QString ext_state();

  QString _t(const QString& k) const { return tr_(k); }
  // Sets the card's content and puts hole and card over that step's control ("dev" or "load").
  void _show_step(const QString& which, const QString& title, const QString& body,
                  const std::vector<spotlight::CardButton>& buttons);
  // The user said Developer mode is on: the wizard goes on once the profile shows it, and says
  // so on the card when it does not.
  void _dev_done();

  // --- geometry ---
  double _ratio() const;           // the primary screen's device-pixel ratio; 1.0 for 0
  double _scale() const;           // DPI of hwnd / 96; 1.0 when it cannot be told
  QRect _to_logical(const ScreenRect& r) const;
  std::pair<ScreenRect, ScreenRect> _page() const;  // (Chrome's window, its page area)
  void _place(const QString& which);

  // --- automatic clicks, folder fill, focus lock ---
  bool _title_ok() const;
  void _auto_card();
  bool _auto_click(const QString& which);
  void _keep_focus();
  void _fill();

  // --- state (read by tests; written only by the wizard) ---
  QString profile;
  QString ext_dir;
  Tr tr_;  // the key-to-text function (QObject already has a tr)
  std::unique_ptr<spotlight::Spotlight> spot;
  std::unique_ptr<spotlight::Card> card;
  Hwnd hwnd = 0;
  // launch, page, dev, load, dialog, verify; "manual" where Chrome's windows cannot be seen
  // (the user is given every step at once), "gone" while Chrome is not running
  QString state = QStringLiteral("launch");
  int ticks = 0;
  bool filled = false;
  bool dev_forced = false;  // the user said Developer mode is on; not yet seen in the profile
  int dev_wait = 0;         // "dev" ticks since the user said so
  // How long the wizard waits for the profile to show Developer mode the user said is on.
  static constexpr int kDevWaitTicks = 34;  // 15.3 s
  bool chrome_rtl = false;  // Chrome's interface runs right to left, its pages mirrored
  QString step;        // "" (none), "dev", "load" or "off"
  bool auto_ = true;   // automatic clicks allowed
  QString auto_stage;  // "" (none), "dev" or "load"
  int auto_fail = 0;
  int auto_ticks = 0;
  int state_ticks = 0;
  int fills = 0;      // automatic fills of the folder dialog since it was found
  int fill_wait = 0;  // ticks the dialog has stayed open since the last fill
  int dialog_gone = 0;  // ticks in "dialog" without the dialog, unfilled
  int lost = 0;         // ticks since Chrome's window went away while Chrome still runs
  std::shared_ptr<const platform::StartWatch> launched;  // the Chrome the wizard started last
  QTimer* timer = nullptr;

 signals:
  void finished(bool ok);

 private:
  void _tick();
  void _launch();
  void _dialog();
  void _dev();
  void _load();
  void _auto_step(const QString& which);
  void _show_off();
  void _show_dev(const QString& body_key);
  void _read_chrome_ui();
  void _show_manual();
  void _show_gone();
  void _forget_chrome();
  void _lost();
  void _show_load_again();
  void _retry();
  void _show_opening();
  spotlight::CardButton _cancel_button();
  spotlight::CardButton _paste_button();
  void _emit(bool ok);
  void _close_windows();
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool _ended = false;
  bool _confirmed = false;  // done() has seen the helper: the run ends with true
  bool _closing = false;    // the wizard itself is closing its windows
};

class RemoveWizard : public QObject {
  Q_OBJECT
 public:
  // ext_id: Chrome's id of the loaded helper, for its own page; none or empty for the list.
  RemoveWizard(const QString& profile, const QString& ext_dir, const std::optional<QString>& ext_id, Tr tr,
               bool rtl, QObject* parent = nullptr);
  ~RemoveWizard() override;

  void start();
  void tick();
  void cancel();
  // Ends a run whose removal was seen with finished(true), once: the removed card's OK, its
  // 2500 ms timer, or the card closed by other means.
  void _ok();
  // Puts the card on Chrome's window, its top at frac of the window's height (the primary
  // screen's centre when no Chrome window is known), shown in front.
  void _center(double frac = 0.3);
  // The address typed into Chrome: the helper's own page when ext_id has Chrome's id form
  // (32 letters a to p), else the whole extensions page.
  QString address() const;

  QString profile;
  QString ext_dir;
  std::optional<QString> ext_id;
  Tr tr_;  // the key-to-text function (QObject already has a tr)
  std::unique_ptr<spotlight::Card> card;
  // launch, page, guide; "manual" where Chrome's windows cannot be seen, "gone" while Chrome is
  // not running
  QString state = QStringLiteral("launch");
  int ticks = 0;
  Hwnd hwnd = 0;
  int lost = 0;  // ticks since Chrome's window went away while Chrome still runs
  std::shared_ptr<const platform::StartWatch> launched;  // the Chrome the wizard started last
  QTimer* timer = nullptr;

 signals:
  void finished(bool ok);

 private:
  void _tick();
  void _launch();
  void _lost();
  void _show_manual();
  void _show_gone();
  void _retry();
  void _show_opening();
  void _emit(bool ok);
  void _close_card();
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool _ended = false;
  bool _removed = false;  // the removal was seen: the run ends with true
  bool _closing = false;  // the wizard itself is closing its card
};

// --- pieces shared by the wizards and their tests ---

// A folder dialog still open this many ticks after its fill did not take it: it is filled again,
// at most kMaxFills times in all, and then left to the user.
inline constexpr int kFillWait = 4;
inline constexpr int kMaxFills = 3;
// Ticks after a start of Chrome from which a Chrome that runs nowhere counts as gone.
inline constexpr int kGoneTicks = 12;
// Ticks a Chrome whose window went away may go on running (closing, or with another window
// left) before the wizard looks for a Chrome window in front afresh.
inline constexpr int kLostTicks = 4;
// Ticks without the folder dialog, unfilled, after which it counts as cancelled.
inline constexpr int kDialogGoneTicks = 2;
// Ticks in "launch" after which a desktop that shows no Chrome window at all counts as blind.
inline constexpr int kBlindTicks = 24;

// Chrome is gone: no Chrome holds the profile's user-data folder and no Chrome window shows.
bool chrome_gone();
// Chrome's windows cannot be seen here: the desktop automates nothing (Linux without X11), or
// it lists no Chrome window at all while Chrome runs (Chrome drawn as a native Wayland window).
bool chrome_unseen(int ticks);
// What a tick in "launch" with no Chrome in front must show instead of waiting, by the order
// both wizards check it in: Chrome gone (from kGoneTicks on), then Chrome unseen.
enum class NoChrome { wait, gone, unseen };
NoChrome no_chrome(int ticks);

// What a tick of a later step does once Chrome's window has gone away, by the ticks it has been
// gone (counted here): say Chrome is gone once it runs nowhere; while it still runs (closing, or
// with another window left) wait, and from kLostTicks on look for a Chrome window afresh.
enum class Lost { gone, wait, look_again };
Lost window_lost(int& lost_ticks);

// Whether text has the form of Chrome's extension ids: 32 letters a to p.
bool is_extension_id(const QString& text);

// Opens Chrome in the profile on a blank page, as both wizards begin, and gives the watch on
// its first seconds; none, with a warning naming the wizard, when Chrome cannot be started.
std::shared_ptr<const platform::StartWatch> open_blank_chrome(const QString& profile, const char* wizard_name);
// The title and text of the card for a Chrome that runs nowhere: that it could not start, with
// the line it said, when the Chrome last started (launched) ended at once on a failure; else
// that it closed or could not start.
std::pair<QString, QString> gone_texts(const Tr& tr, const std::shared_ptr<const platform::StartWatch>& launched);

// The helper's state in the profile from one whole reading of its two files; none when a file
// that exists could not be read or parsed right now (Chrome replaces its files as it writes).
std::optional<std::string> whole_extension_state(const std::string& profile, const std::string& folder);

// Pure geometry, in the units the names say.
namespace geom {
// A physical rectangle in logical pixels at ratio k (each value cut toward zero).
QRect to_logical(const ScreenRect& r, double k);
// The height Chrome's bookmarks bar adds above the page, at 100 %.
inline constexpr int kBookmarkBar = 34;
// Chrome's page area: the measured one when it starts at least 40·s below the window's top,
// else the window inset by fixed margins, its top lower by the bookmarks bar when Chrome shows
// one (bar).
ScreenRect page(const ScreenRect& win, const std::optional<ScreenRect>& measured, double s, bool bar = false);
// The hole over a step's control ("dev": the Developer-mode switch; "load": Load unpacked). A
// right-to-left Chrome (rtl) mirrors its page: the same offsets from the page's other side.
ScreenRect hole(const QString& which, const ScreenRect& pg, double s, bool rtl = false);
// The card's top-left corner for a step's hole, kept inside the area; it hangs from the side of
// the hole its control lies on.
QPoint card_at(const QString& which, const QRect& hole, const QRect& area, int cw, bool rtl = false);
// The card centred on a window's logical rectangle with its top at frac of its height.
QPoint centred(const QRect& win, int cw, double frac);
// The remove wizard's card on Chrome's physical window rectangle at ratio k, its top at frac of
// the window's height.
QPoint centred_physical(const ScreenRect& win, double k, int cw, double frac);
// Where the automatic click of a step lands, in physical pixels (mirrored for rtl as the hole).
std::pair<double, double> click_point(const QString& which, const ScreenRect& pg, double s, bool rtl = false);
}  // namespace geom

}  // namespace wizard
