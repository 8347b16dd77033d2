// The program's one main window: a header, a scrolling page of three cards (link and folder, job
// options, browser and helper), the job area below it, and what the window does with them.
//
// One header for the whole class; its implementation is split by concern:
//   window_layout.cpp  construction, widget factories, the four build stages, the wheel guard
//   window_lang.cpp    the language pass, the language switch, the message door
//   window_tour.cpp    the tour's steps, its start and the first-run check
//   window_job.cpp     starting, following, stopping and summarising a download job
//   window_wizard.cpp  the helper's install, remove and reinstall actions and their wizards
#pragma once

#include "bridge/ext_worker.h"
#include "browsers/browsers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QSystemTrayIcon;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace dialogs {
struct DialogButton;
}
namespace tour {
class Tour;
struct TourStep;
}

namespace app {

// The application-wide wheel guard: a wheel turned over a combo box or a number box scrolls the
// page around it instead of changing the value (an open drop-down list still scrolls itself).
class NoWheelFilter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* ev) override;
};

// A new card frame (object name "card") and its vertical layout (margins 16, 11, 16, 12; spacing 5).
std::pair<QFrame*, QVBoxLayout*> card();

// Whether the link is a link of the service: http, https or no scheme, and a host that is one of
// the service's domains (extension/domains.json: pinterest.com, pinterest.fr, pinterest.co.uk, ...)
// or a subdomain of one.
bool is_service_link(const QString& link);

// The window's first height on a screen whose available height is `available`: 40 px less,
// between 560 and 900.
int window_height(int available);

// Outside text made safe for a rich-text message: markup and both quote kinds escaped, so that it
// can stand in an attribute's value as well as in the text.
QString escape_rich(const QString& text);

// The text with Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits as the Latin
// ones, as a Persian or Arabic keyboard types them into the number and proxy boxes.
QString latin_digits(QString text);

// What keeps a custom proxy text from being used at Start, as the key of the message that says
// so: "err_proxy" (blank), "err_proxy_scheme" (a kind the downloads cannot use),
// "err_proxy_host" (no host, or none that is valid), "err_proxy_port" (no port from 1 to 65535);
// empty when every download can go through it. Its digits are read as latin_digits gives them.
QString proxy_problem(const QString& text);

// The output folder as a full path: one that names a single place on its own under the system's
// rule (platform::is_full_path) as it stands, on Linux "~" and "~/..." under the home folder;
// empty for any other (relative) path.
QString full_folder(const QString& folder);

class Window : public QWidget {
  Q_OBJECT

 public:
  // Reads the settings, picks the language, sizes and builds the window and puts in its texts and
  // style; the window stays hidden until its creator shows it.
  Window();
  // Stops a running job and waits for its thread before anything of the window goes.
  ~Window() override;

  // --- lookup, factories and messages ---

  // The key's text in the current language, or the key itself; placeholders stay unfilled.
  QString tr_(const QString& key) const;
  // A new word-wrapped label with the text and, when given, the object name.
  QLabel* _lbl(const QString& name = QString(), const QString& obj = QString());
  // The caption row of a field: the caption, its round help button (kept in help_btns), a stretch.
  QHBoxLayout* _cap(QLabel* label, const QString& key);
  // The help box of one field, in the language current at the click.
  void help_show(const QString& key);
  // The one door for every message of the window; returns the clicked button's index or -1.
  int dlg(const QString& title, const QString& text, const std::vector<dialogs::DialogButton>& buttons,
          const QString& kind = QStringLiteral("info"));
  int dlg(const QString& title, const QString& text, const QString& kind = QStringLiteral("info"));

  // --- building and language ---

  void _build();
  void fill_profiles();
  // Puts the current language onto the whole window; may run any number of times.
  void apply_lang();
  // Switches between Persian and English and remembers the choice.
  void toggle_lang();

  // --- tour and first run ---

  std::vector<tour::TourStep> tour_steps();
  void tour_reveal(const QList<QWidget*>& targets);
  void start_tour(bool auto_start = false);
  void _tour_done(bool never);
  void maybe_tour(int tries = 0);

  // --- job control ---

  void toggle_run();
  void stop_from_tray();
  void chrome_missing();
  void save_form();
  bool apply_net();
  void browse();
  void open_folder();
  bool running() const;
  void show_window();
  void log(const QString& s);
  // What the job has sent and the window not shown yet: at most 1500 lines, the latest counters
  // and progress; the job's threads write it under its lock, the window takes it.
  struct JobFeed {
    std::mutex m;
    QStringList lines;
    std::optional<std::vector<int>> stats;
    std::optional<std::pair<int, int>> progress;
    bool posted = false;        // a call to show it is on its way
    Window* window = nullptr;   // cleared when the window goes
  };
  // The job's own lines, counters and progress, taken on any thread: shown a moment later on
  // the GUI thread, the lines in one piece, of the counters and the progress only the latest.
  static void feed_line(JobFeed& f, const QString& s);
  static void feed_stats(JobFeed& f, int ok, int sk, int fl);
  static void feed_progress(JobFeed& f, int h, int l);
  void _log_later(const QString& s);
  // Shows what the job has sent so far (GUI thread).
  void _job_update();
  void set_stats(int ok, int sk, int fl);
  void on_progress(int h, int l);
  void on_human(const QString& reason);
  void on_done(const bridge::JobSummary& st);
  void maybe_review();
  // A byte count as "12.3 MB", between two left-to-right marks.
  static QString human_size(double n);

  // --- helper status, actions and tray (their own files bring the full behaviour) ---

  browsers::ExtensionInfo inspect();
  QString ext_state();
  QStringList issue_lines(const std::optional<browsers::ExtensionInfo>& info = std::nullopt);
  void refresh_ext();
  // The timer's tick of the status line: like refresh_ext, but files that changed are read by a
  // thread of the window's own and the line is redrawn when their inspection arrives, the newest
  // asked for winning. A profile Chrome keeps rewriting never holds up the event loop.
  void _refresh_ext_tick();
  // The status line, its colour, tooltip and buttons for an inspection.
  void _draw_ext(const browsers::ExtensionInfo& rec);
  // An inspection of the tick is being read.
  bool _status_reading() const { return _status_busy; }
  // A two-button question ("no" first, primary "yes" second); true only for "yes".
  bool _msg(const QString& title, const QString& text, const QString& yes, const QString& no,
            const QString& icon = QStringLiteral("ask"));
  void install_help();
  void remove_help(bool then_install = false);
  void reinstall_help();
  void start_install(bool auto_mode);
  // A wizard has ended: the window comes back; install_next starts the install of a reinstall.
  void wizard_done(bool ok, bool install_next = false);
  void _make_tray();
  void _tray_labels();
  void hide_to_tray(bool announce);
  void quit_app();
  void check_update();
  // The update information's answer (none when the request failed), on the GUI thread.
  void _update_result(const QVariant& info);
  // The downloaded update's path (none when the download of `address` failed).
  void opened(const QVariant& p, const QString& address);
  void about();

  // --- state ---

  NoWheelFilter* _nowheel = nullptr;
  nlohmann::ordered_json cfg;
  QString lang;
  std::unique_ptr<bridge::ExtWorker> worker;
  QList<QObject*> _threads;
  std::vector<int> _stats{0, 0, 0};
  bool stopping = false;
  QObject* wizard = nullptr;
  // The install mode chosen in the reinstall question, for the install after the removal.
  std::optional<bool> _next_auto;
  std::string ext_dir;
  browsers::ExtensionInfo info;
  // What the status line last inspected, and what the files it read looked like then.
  std::string _status_stamp;
  browsers::ExtensionInfo _status_info;
  // The tick's reader (one thread), the number of the newest inspection asked for (every
  // inspection counts, so an older answer arriving late is dropped), whether the reader is on the
  // newest one, and the stamp of the files it reads.
  std::unique_ptr<QThreadPool> _status_pool;
  std::uint64_t _status_gen = 0;
  bool _status_busy = false;
  std::optional<std::string> _status_asked;
  bool _really_quit = false;
  QPointer<tour::Tour> tour;
  // The running job's done has arrived (its thread may still be returning).
  bool _job_done = true;
  // The number of the current job: the human and done of an earlier one are ignored.
  unsigned _job_serial = 0;
  // Since the current job was started by Start; a Stop within the double-click interval is the
  // second click of a double click on Start.
  QElapsedTimer _job_started;
  // The current job's feed; every job has one of its own.
  std::shared_ptr<JobFeed> _feed;
  QTimer* _job_timer = nullptr;

  // --- widgets ---

  QHash<QString, QToolButton*> help_btns;
  QLabel* h1 = nullptr;
  QLabel* sub = nullptr;
  QPushButton* b_tour = nullptr;
  QPushButton* b_lang = nullptr;
  QPushButton* b_upd = nullptr;
  QPushButton* b_about = nullptr;
  QScrollArea* scroll = nullptr;
  QLabel* l_url = nullptr;
  QLineEdit* e_url = nullptr;
  QPushButton* b_paste = nullptr;
  QLabel* l_folder = nullptr;
  QLineEdit* e_folder = nullptr;
  QPushButton* b_browse = nullptr;

  QLabel* l_content = nullptr;
  QLabel* l_mode = nullptr;
  QComboBox* c_content = nullptr;
  QComboBox* c_mode = nullptr;
  QLabel* l_mode_hint = nullptr;
  QCheckBox* ck_tray = nullptr;
  QLabel* l_limit = nullptr;
  QLabel* l_delay = nullptr;
  QLabel* l_proxy = nullptr;
  QSpinBox* s_limit = nullptr;
  QSpinBox* s_delay = nullptr;
  QComboBox* c_proxy = nullptr;
  QLineEdit* e_proxy = nullptr;

  QLabel* l_browser = nullptr;
  QComboBox* c_profile = nullptr;
  QPushButton* b_install = nullptr;
  QPushButton* b_remove = nullptr;
  QPushButton* b_reinstall = nullptr;
  QLabel* l_conn = nullptr;
  QLabel* l_ext = nullptr;
  QFrame* card_browser = nullptr;

  QFrame* banner = nullptr;
  QLabel* l_banner = nullptr;
  QPushButton* b_start = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* l_stats = nullptr;
  QPlainTextEdit* logbox = nullptr;
  QPushButton* b_open = nullptr;
  QPushButton* b_quit = nullptr;
  QTimer* ext_timer = nullptr;
  QSystemTrayIcon* tray = nullptr;
  QMenu* _tray_menu = nullptr;
  QAction* act_open = nullptr;
  QAction* act_stop = nullptr;
  QAction* act_quit = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void _build_header_and_link_card(QVBoxLayout* root, QVBoxLayout* body_l);
  void _build_options_card(QVBoxLayout* body_l);
  void _build_browser_card(QVBoxLayout* body_l);
  void _build_job_area(QVBoxLayout* root);
  void _fit_captions();
  // The page layout, used by the build stages.
  QVBoxLayout* body_l_ = nullptr;
};

}  // namespace app
