// The tour over the real main window on a real X server with a window manager and a
// compositor: the program's own boxes and dialogs, opened from a lit control while the tour
// runs, take real clicks, and the tour comes back once they have closed.
#include "window_fixture.h"

#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "support/x/xtools.h"
#include "tour/tour.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace x = testsupport::x;
using window_test::World;

namespace {

QRect global_rect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// What was seen while the modal window was up, and whether the real click reached its button.
struct Seen {
  QString modal_class;
  bool card_shown = false;
  bool overlay_shown = false;
  bool covered = false;  // the card or the overlay lay over the modal window
  bool clicked = false;
};

// Calls `open`, which opens a modal window (a real click, or a call that returns once the window
// has closed); once that window has been up for `settle_ms` (past the tour's ticks and the box's
// last raise), `button` picks the button to press in it, which then gets one real click.
// Everything in between runs inside the modal window's own event loop. Returns once the modal
// window has gone.
Seen while_modal(tour::Tour* t, const std::function<void()>& open,
                 const std::function<QAbstractButton*(QWidget*)>& button, int settle_ms = 1800) {
  Seen seen;
  QElapsedTimer up;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || !m->isVisible()) return;
    if (!up.isValid()) up.start();
    if (up.elapsed() < settle_ms) return;
    poll.stop();
    seen.modal_class = QString::fromLatin1(m->metaObject()->className());
    seen.card_shown = t->card->isVisible();
    seen.overlay_shown = t->spot->isVisible();
    const QRect r = m->frameGeometry();
    seen.covered = (seen.card_shown && t->card->frameGeometry().intersects(r)) ||
                   (seen.overlay_shown && t->spot->geometry().intersects(r));
    if (const QByteArray dir = qgetenv("BOARDLIFT_SCREENSHOTS"); !dir.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(dir));
      const QString name =
          QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()).replace(QLatin1Char('/'), QLatin1Char('_'));
      QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }
    QAbstractButton* b = button(m);
    if (!b) {
      m->close();
      return;
    }
    QObject::connect(b, &QAbstractButton::clicked, [&seen] { seen.clicked = true; });
    x::click_at(global_rect(b).center());
    // the click goes nowhere: leave the modal window so the test can go on
    QTimer::singleShot(3000, m, [m] {
      if (m->isVisible()) m->close();
    });
  });
  poll.start();
  open();
  window_test::wait_until([&] { return !seen.modal_class.isEmpty() && !QApplication::activeModalWidget(); },
                          12000);
  poll.stop();
  return seen;
}

QAbstractButton* only_button(QWidget* box) {
  const auto buttons = box->findChildren<QPushButton*>();
  return buttons.size() == 1 ? buttons.front() : nullptr;
}

QAbstractButton* cancel_button(QWidget* dialog) {
  auto* bb = dialog->findChild<QDialogButtonBox*>();
  return bb ? bb->button(QDialogButtonBox::Cancel) : nullptr;
}

// In each of the window's languages (the card and the boxes right to left in Persian).
struct TourOverWindow : ::testing::TestWithParam<const char*> {
  World world;
  std::unique_ptr<app::Window> w;
  tour::Tour* t = nullptr;

  void SetUp() override {
    world.settings({{"lang", GetParam()}, {"lang_asked", true}, {"tour_done", true}});
    w = window_test::make_window();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->activateWindow();
    x::wait_until([&] { return x::active_window() == w->winId(); });
    w->start_tour();
    ASSERT_TRUE(w->tour);
    t = w->tour;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t->card));
  }
  void TearDown() override {
    if (w && w->tour) w->tour->skip();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Goes to step `n` (from 1) and gives the tour a moment to settle there.
  void go_to(int n) {
    while (t->i + 1 < n) t->next();
    QTest::qWait(500);
    ASSERT_TRUE(t->card->isVisible());
  }

  // The tour is back on the same step within one tick.
  void expect_back_on(int n) {
    EXPECT_TRUE(x::wait_until([&] { return t->card->isVisible() && t->spot->isVisible(); }, 1500))
        << "the tour comes back once the modal window has closed";
    EXPECT_EQ(t->i + 1, n);
    EXPECT_TRUE(t->alive);
    QTest::qWait(600);
    EXPECT_EQ(x::active_window(), w->winId()) << "the keyboard is back with the window";
  }
};

void expect_clear(const Seen& s) {
  EXPECT_FALSE(s.card_shown) << s.modal_class.toStdString() << ": the card steps aside";
  EXPECT_FALSE(s.overlay_shown) << s.modal_class.toStdString() << ": the overlay steps aside";
  EXPECT_FALSE(s.covered);
  EXPECT_TRUE(s.clicked) << s.modal_class.toStdString() << ": the real click reaches its button";
}

TEST_P(TourOverWindow, StartWithAnEmptyFormShowsABoxWhoseOkTakesTheClick) {
  go_to(9);
  w->e_url->clear();
  const QPoint start = global_rect(w->b_start).center();
  // through the hole: the lit Start button
  const Seen s = while_modal(t, [&] { x::click_at(start); }, only_button);
  EXPECT_EQ(s.modal_class, "dialogs::Box");
  expect_clear(s);
  expect_back_on(9);
}

TEST_P(TourOverWindow, BrowseOpensAFolderDialogWhoseCancelTakesTheClick) {
  go_to(3);
  const QString before = w->e_folder->text();
  const QPoint browse = global_rect(w->b_browse).center();
  const Seen s = while_modal(t, [&] { x::click_at(browse); }, cancel_button);
  EXPECT_EQ(s.modal_class, "QFileDialog");
  expect_clear(s);
  EXPECT_EQ(w->e_folder->text(), before) << "cancelled: the folder stays";
  expect_back_on(3);
}

TEST_P(TourOverWindow, HelpButtonOpensABoxWhoseButtonTakesTheClick) {
  go_to(12);
  QToolButton* help = w->help_btns.value(QStringLiteral("url"));
  ASSERT_TRUE(help);
  const QPoint at = global_rect(help).center();
  const Seen s = while_modal(t, [&] { x::click_at(at); }, only_button);
  EXPECT_EQ(s.modal_class, "dialogs::Box");
  expect_clear(s);
  expect_back_on(12);
}

// The first-run check finds a tour already started with the tutorial button: its language
// question comes up over the tour, which steps aside for it, and no second tour starts.
TEST_P(TourOverWindow, FirstRunQuestionDuringATourTakesTheClick) {
  go_to(2);
  w->cfg["lang_asked"] = false;
  w->cfg["tour_done"] = false;
  const Seen s = while_modal(t, [&] { w->maybe_tour(); }, [](QWidget* box) -> QAbstractButton* {
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->text() == QLatin1String("English")) return b;
    return nullptr;
  });
  EXPECT_EQ(s.modal_class, "dialogs::Box");
  expect_clear(s);
  EXPECT_EQ(w->tour.data(), t) << "no second tour";
  expect_back_on(2);
}

INSTANTIATE_TEST_SUITE_P(Tour, TourOverWindow, ::testing::Values("en", "fa"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
