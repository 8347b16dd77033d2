// The start-up sequence with injected loads: quick, slow, failing at once, failing late, and a
// main window that cannot be built. The hand-over never comes before 1.2 s of splash nor before
// the loader has ended; a failure closes the splash, says why and ends the loop non-zero.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "start/startup.h"

namespace {

using namespace start;
using namespace std::chrono_literals;
using Clock = Startup::Clock;

enum class Outcome { window, load_fails, window_fails };

struct Case {
  const char* name;
  std::chrono::milliseconds load_time;
  Outcome outcome;
  const char* lang = "en";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What one run saw, gathered from the loader thread and the GUI thread.
struct Seen {
  std::atomic<bool> load_on_gui_thread{false};
  std::atomic<bool> load_saw_widget{false};
  std::atomic<long long> load_end_ns{0};
  int windows_made = 0;
  bool made_on_gui_thread = false;
  int status = -1;
  // at the moment the failure message was up
  bool saw_box = false;
  QString box_text;
  QString box_button;
  bool splash_visible_with_box = true;
  int visible_windows_with_box = -1;
};

long long ns(Clock::time_point t) { return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(); }

Load make_load(const Case& c, Seen& run) {
  return [c, &run]() -> MainPart {
    run.load_on_gui_thread = QThread::currentThread() == qApp->thread();
    std::this_thread::sleep_for(c.load_time);
    run.load_end_ns = ns(Clock::now());
    if (c.outcome == Outcome::load_fails) throw std::runtime_error("the table is broken");
    MainPart part;
    part.make_window = [c, &run]() -> std::unique_ptr<QWidget> {
      ++run.windows_made;
      run.made_on_gui_thread = QThread::currentThread() == qApp->thread();
      if (c.outcome == Outcome::window_fails) throw std::runtime_error("no screen for the window");
      auto w = std::make_unique<QWidget>();
      w->setWindowTitle("main");
      w->resize(300, 200);
      return w;
    };
    return part;
  };
}

QMessageBox* open_message_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

int visible_top_levels() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) ++n;
  return n;
}

// Runs the start-up to its end in the application's event loop and returns what it saw.
void run_startup(Startup& s, Seen& run, const std::function<void()>& after_begin = {}) {
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QMessageBox* box = open_message_box(); box && !run.saw_box) {
      run.saw_box = true;
      run.box_text = box->text();
      run.box_button = box->button(QMessageBox::Ok)->text();
      run.splash_visible_with_box = s.splash()->isVisible();
      run.visible_windows_with_box = visible_top_levels();
      box->button(QMessageBox::Ok)->click();  // the user reads it and closes it
    }
  });
  // After the hand-over the run ends once the window is active: with a window manager the
  // activation comes back from the X server, later on a busy machine (5 s at most).
  QObject::connect(&s, &Startup::handed_over, [&s] {
    auto* settle = new QTimer(qApp);
    settle->setInterval(20);
    const auto until = Clock::now() + 5s;
    QObject::connect(settle, &QTimer::timeout, [&s, settle, until] {
      if (Clock::now() < until && s.window() && !s.window()->isActiveWindow()) return;
      settle->deleteLater();
      QCoreApplication::exit(0);
    });
    QTimer::singleShot(50, settle, qOverload<>(&QTimer::start));
  });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });  // a hung start-up fails the test
  watch.start();
  s.begin();
  if (after_begin) after_begin();
  run.status = QApplication::exec();
}

class StartupSequence : public testing::TestWithParam<Case> {};

TEST_P(StartupSequence, HandsOverOrFailsCleanly) {
  const Case c = GetParam();
  Seen run;
  Startup s(make_load(c, run), c.lang, QIcon());
  run_startup(s, run);

  EXPECT_FALSE(run.load_on_gui_thread) << "the loading runs off the GUI thread";
  ASSERT_TRUE(s.first_tick().has_value());
  ASSERT_TRUE(s.handed_over_at().has_value());
  const auto shown = *s.handed_over_at();
  EXPECT_GE(shown - *s.first_tick(), MIN_SPLASH) << "never before 1.2 s of splash";
  EXPECT_GE(ns(shown), run.load_end_ns.load()) << "never before the loader has ended";
  EXPECT_FALSE(s.splash()->isVisible());

  if (c.outcome == Outcome::window) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.windows_made, 1);
    EXPECT_TRUE(run.made_on_gui_thread);
    ASSERT_NE(s.window(), nullptr);
    EXPECT_TRUE(s.window()->isVisible());
    EXPECT_TRUE(s.window()->isActiveWindow());
    EXPECT_EQ(QApplication::activeWindow(), s.window());
    EXPECT_FALSE(run.saw_box);
    if (c.load_time > MIN_SPLASH) {
      // a slow load is handed over at the next tick after it ends, with no second wait
      EXPECT_LT(ns(shown) - run.load_end_ns.load(), std::chrono::nanoseconds(600ms).count());
    }
  } else {
    EXPECT_EQ(run.status, FAILED_STATUS);
    EXPECT_EQ(s.window(), nullptr);
    EXPECT_EQ(run.windows_made, c.outcome == Outcome::window_fails ? 1 : 0);
    ASSERT_TRUE(run.saw_box) << "a failed start-up says so";
    const QString why = c.outcome == Outcome::load_fails ? "the table is broken" : "no screen for the window";
    EXPECT_EQ(run.box_text, failure_text(c.lang, why));
    EXPECT_TRUE(run.box_text.contains(why));
    EXPECT_EQ(run.box_button, std::string(c.lang) == "fa" ? QStringLiteral("تأیید") : QStringLiteral("OK"))
        << "the button speaks the box's language";
    EXPECT_FALSE(run.splash_visible_with_box) << "never the splash alone";
    EXPECT_EQ(run.visible_windows_with_box, 1) << "only the message is on screen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, StartupSequence,
    testing::Values(Case{"quick", 300ms, Outcome::window}, Case{"instant", 0ms, Outcome::window},
                    Case{"slow", 2500ms, Outcome::window}, Case{"fails_at_once", 0ms, Outcome::load_fails},
                    Case{"fails_at_once_fa", 0ms, Outcome::load_fails, "fa"},
                    Case{"fails_late", 2000ms, Outcome::load_fails},
                    Case{"window_fails", 100ms, Outcome::window_fails}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupMessages, NamesTheProgramAndTheReasonInTheSplashLanguage) {
  EXPECT_EQ(failure_text("en", "disk on fire"), "Boardlift could not start.\n\ndisk on fire");
  EXPECT_TRUE(failure_text("fa", "disk on fire").startsWith(QStringLiteral("بوردلیفت")));
  EXPECT_TRUE(failure_text("fa", "disk on fire").contains("disk on fire"));
  // In the right-to-left box the English reason keeps its full stop at its own end, on the right.
  const QString why = QStringLiteral("the table is broken.");
  QTextDocument doc;
  doc.setPlainText(failure_text("fa", why));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  doc.setDefaultTextOption(option);
  doc.setTextWidth(4000);
  (void)doc.size();
  const QTextBlock reason = doc.lastBlock();
  ASSERT_TRUE(reason.text().contains(why));
  auto left = [&](qsizetype at) {
    qreal x = 1e9;
    for (const QGlyphRun& r : reason.layout()->glyphRuns(int(at), 1)) x = std::min(x, r.boundingRect().left());
    return x;
  };
  const qsizetype stop = reason.text().lastIndexOf('.');
  EXPECT_GT(left(stop), left(reason.text().indexOf("broken"))) << "the full stop jumped to the far left";
  EXPECT_LT(left(reason.text().indexOf("the")), left(reason.text().indexOf("broken")));
}

TEST(StartupSequenceEdges, SplashClosedEarlyStillHandsOver) {
  Seen run;
  Startup s(make_load(Case{"quick", 200ms, Outcome::window}, run), "en", QIcon());
  // the user (or the system) closes the splash while it loads
  run_startup(s, run, [&] { QTimer::singleShot(300, s.splash(), &QWidget::close); });
  EXPECT_EQ(run.status, 0) << "the program kept running";
  ASSERT_NE(s.window(), nullptr);
  EXPECT_TRUE(s.window()->isVisible());
  EXPECT_EQ(run.windows_made, 1);
}

TEST(StartupSequenceEdges, TheSplashIsPaintedBeforeTheLoadingStarts) {
  Seen run;
  Startup s(make_load(Case{"quick", 0ms, Outcome::window}, run), "en", QIcon());
  run_startup(s, run);
  EXPECT_GE(s.frames_before_load(), 1);
}

}  // namespace
