// The start-up: the splash goes up at once, the main window's part loads on a one-shot
// background thread while the splash animates, and a 60 ms poll hands over to the main window
// once the loading has ended and the splash has been up for at least 1.2 s.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "start/splash.h"

class QWidget;

namespace start {

// What the loader hands back: how to build the main window. Called once, on the GUI thread,
// at the hand-over; it may throw.
struct MainPart {
  std::function<std::unique_ptr<QWidget>()> make_window;
};

// Loads the main window's part: runs on the loader thread, creates no widget, throws on failure.
using Load = std::function<MainPart()>;

// Tells the user that the start-up failed (in `lang`, the splash's language) and ends the event
// loop with a non-zero status once they have read it.
using Report = std::function<void(const QString& lang, const QString& why)>;

inline constexpr int POLL_MS = 60;
inline constexpr std::chrono::milliseconds MIN_SPLASH{1200};
inline constexpr int FAILED_STATUS = 1;
// The longest wait for the splash's first frame before the loading starts anyway.
inline constexpr int FIRST_FRAME_WAIT_MS = 500;
inline constexpr char APP_USER_MODEL_ID[] = "Olvenstra.Boardlift";

// The message a failed start-up shows, in the splash's language.
QString failure_text(const QString& lang, const QString& why);
// The label of the failure message's one button in the splash language ("OK" in English).
QString failure_ok(const QString& lang);

// The plain message box for a failed start-up; the event loop ends with FAILED_STATUS when it
// is closed.
void report_failure(const QString& lang, const QString& why);

// The record the loader thread fills: exactly one of `part` and `err` once `done` is set.
// `done` is stored last with release order, so everything else is visible after an acquire.
struct LoadBox {
  std::optional<MainPart> part;
  std::optional<std::string> err;
  std::atomic<bool> done{false};
};

class Startup : public QObject {
  Q_OBJECT
 public:
  using Clock = std::chrono::steady_clock;

  Startup(Load load, QString lang, QIcon icon, QString icon_png = QString(),
          Report report = report_failure);
  ~Startup() override;

  // Shows the splash and lets it paint, then starts the loader thread and the poll.
  void begin();

  Splash* splash() const { return splash_.get(); }
  // The main window, from the hand-over on; null before it and after a failure.
  QWidget* window() const { return win_.get(); }
  // Splash frames painted when the loader thread was started.
  int frames_before_load() const { return frames_before_load_; }
  bool loader_ended() const { return box_->done.load(std::memory_order_acquire); }
  // When the poll first ran and when the hand-over (or the failure) happened.
  std::optional<Clock::time_point> first_tick() const { return started_; }
  std::optional<Clock::time_point> handed_over_at() const { return finished_; }

 signals:
  // The main window is up and the splash closed.
  void handed_over();
  // The start-up failed: the splash is closed and the report is up.
  void failed(const QString& why);

 private:
  void poll();
  void fail(const QString& why);

  Load load_;
  QString lang_;
  QIcon icon_;
  QString icon_png_;
  Report report_;
  std::unique_ptr<Splash> splash_;
  std::shared_ptr<LoadBox> box_;
  std::optional<Clock::time_point> started_;
  std::optional<Clock::time_point> finished_;
  std::unique_ptr<QWidget> win_;
  QTimer timer_;
  int frames_before_load_ = 0;
};

}  // namespace start
