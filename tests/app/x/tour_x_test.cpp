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
#include <QLabel>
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

// Saves the whole screen as <BOARDLIFT_SCREENSHOTS>/<test>[_<what>].png when that folder is given.
void screenshot(const QString& what = {}) {
  const QByteArray dir = qgetenv("BOARDLIFT_SCREENSHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                           .replace(QLatin1Char('/'), QLatin1Char('_'));
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name +
                                                       (what.isEmpty() ? QString() : "_" + what) + ".png");
}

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
    screenshot();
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

// What the card says now: title, body, main buttons, links.
QStringList card_texts(const tour::Tour* t) {
  QStringList s{t->card->title->text(), t->card->body->text()};
  for (const QPushButton* b : t->card->buttons) s << b->text();
  for (const QPushButton* b : t->card->extra_buttons) s << b->text();
  return s;
}

// What the card of step n says in the window's language now, between its first and last step.
QStringList step_texts(app::Window& w, int n) {
  QString head = w.tr_(QStringLiteral("tour_step"));
  head.replace(QStringLiteral("{n}"), QString::number(n)).replace(QStringLiteral("{t}"), QStringLiteral("12"));
  return {head + QStringLiteral(" \u2014 ") + w.tr_(QStringLiteral("tour_%1_t").arg(n)),
          w.tr_(QStringLiteral("tour_%1").arg(n)),
          w.tr_(QStringLiteral("tour_back")),
          w.tr_(QStringLiteral("tour_next")),
          w.tr_(QStringLiteral("tour_skip")),
          w.tr_(QStringLiteral("tour_never"))};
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
    EXPECT_TRUE(x::wait_until([&] { return t->card->isVisible() && t->spot->isVisible(); }, 5000))
        << "the tour comes back once the modal window has closed";
    EXPECT_EQ(t->i + 1, n);
    EXPECT_TRUE(t->alive);
    EXPECT_TRUE(x::wait_until([&] { return x::active_window() == w->winId(); }, 3000))
        << "the keyboard is back with the window";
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
  EXPECT_EQ(card_texts(t), step_texts(*w, 2)) << "the card in the language chosen";
  EXPECT_EQ(t->card->layoutDirection(), Qt::LeftToRight);
}

// The keyboard reaches the language button under the overlay: real Tabs until it has the focus,
// then a real Space. The card tells the same step again in the other language, in its direction,
// and the keyboard stays with the window: a second Space switches back.
TEST_P(TourOverWindow, TabAndSpaceOnTheLanguageButtonRetellTheCard) {
  go_to(3);
  const QString from = w->lang;
  for (int k = 0; k < 80 && QApplication::focusWidget() != w->b_lang; ++k) {
    x::key(QStringLiteral("Tab"));
    x::wait_until([] { return false; }, 30);
  }
  ASSERT_EQ(QApplication::focusWidget(), w->b_lang) << "Tab reaches the language button";
  for (const QString& to : {from == QLatin1String("fa") ? QStringLiteral("en") : QStringLiteral("fa"), from}) {
    SCOPED_TRACE(to.toStdString());
    t->timer->stop();  // no tick to mend a placement made on the old layout
    x::key(QStringLiteral("space"));
    ASSERT_TRUE(x::wait_until([&] { return w->lang == to; }, 3000)) << "Space on the language button switches";
    QTest::qWait(300);
    const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QRect hole = tour::hole_of(t->steps[2].targets);
    EXPECT_EQ(t->spot->hole.translated(area.topLeft()), hole) << "the hole is where the new layout puts the step";
    EXPECT_EQ(t->card->pos(), tour::card_position(area, hole, 440, t->card->height()));
    t->timer->start(400);
    QTest::qWait(900);  // past two ticks
    ASSERT_EQ(w->tour.data(), t) << "the run goes on";
    EXPECT_TRUE(t->alive);
    EXPECT_EQ(t->i + 1, 3);
    EXPECT_TRUE(t->card->isVisible());
    EXPECT_TRUE(t->spot->isVisible());
    EXPECT_EQ(card_texts(t), step_texts(*w, 3));
    EXPECT_EQ(t->card->layoutDirection(), to == QLatin1String("fa") ? Qt::RightToLeft : Qt::LeftToRight);
    // each button and link in the card's row order: the first stands at the side the language reads from
    const QRect back = global_rect(t->card->buttons.front());
    const QRect next = global_rect(t->card->buttons.back());
    EXPECT_EQ(back.center().x() < next.center().x(), to == QLatin1String("en")) << "Back before Next as the language reads";
    EXPECT_EQ(x::active_window(), w->winId()) << "the keyboard stays with the window";
    EXPECT_EQ(QApplication::focusWidget(), w->b_lang);
    screenshot(to);
  }
}

// Alt+F4 through the window manager on the card, made active by a real click on its text: the
// tour ends as its close link ends it, and does not come back.
TEST_P(TourOverWindow, AltF4OnTheCardEndsTheTour) {
  go_to(3);
  std::vector<bool> ended;
  QObject::connect(t, &tour::Tour::finished, [&](bool never) { ended.push_back(never); });
  QPointer<spotlight::Card> card = t->card;
  QPointer<spotlight::Spotlight> spot = t->spot;
  // from elsewhere: a pointer already at the point would keep xdotool's synchronous move waiting
  x::xdotool({"mousemove", "0", "0"});
  x::click_at(global_rect(card->body).center());
  ASSERT_TRUE(x::wait_until([&] { return x::active_window() == card->winId(); }, 3000))
      << "a click on the card makes it the active window";
  x::key(QStringLiteral("alt+F4"));
  ASSERT_TRUE(x::wait_until([&] { return !ended.empty(); }, 3000)) << "the tour ends";
  QTest::qWait(1200);  // three ticks
  EXPECT_EQ(ended, std::vector<bool>{false}) << "once, as the close link on an early step";
  EXPECT_FALSE(w->tour) << "the window lets the run go";
  EXPECT_TRUE(!card || !card->isVisible()) << "the card stays away";
  EXPECT_TRUE(!spot || !spot->isVisible()) << "the overlay goes with it";
  t = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Tour, TourOverWindow, ::testing::Values("en", "fa"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
