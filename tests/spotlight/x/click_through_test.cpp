// The overlay on a real X server with a window manager and a compositor: a click in the hole
// reaches the window below, a click on the dimmed part does not, the dimmed part really is
// darker than the hole, and showing the overlay leaves the keyboard where it was.
#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "support/qt_print.h"
#include "support/x/xtools.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace x = testsupport::x;

namespace {

QRect global_rect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

struct Desk {
  QWidget win;
  QPushButton* left;
  QPushButton* right;
  int left_clicks = 0;
  int right_clicks = 0;
  spotlight::Spotlight spot;
  Desk() {
    win.setWindowTitle("below");
    win.setGeometry(120, 120, 900, 600);
    win.setStyleSheet("QWidget { background: #ffffff; } QPushButton { background: #f0f0f0; }");
    left = new QPushButton("left", &win);
    left->setGeometry(80, 80, 200, 60);
    right = new QPushButton("right", &win);
    right->setGeometry(500, 380, 200, 60);
    QObject::connect(left, &QPushButton::clicked, [this] { ++left_clicks; });
    QObject::connect(right, &QPushButton::clicked, [this] { ++right_clicks; });
    win.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
    win.activateWindow();
    x::wait_until([&] { return x::active_window() == win.winId(); });
  }
  void light(QPushButton* target) {
    const QRect area(win.mapToGlobal(QPoint(0, 0)), win.size());
    spot.set_area(area, target ? global_rect(target).adjusted(-8, -6, 8, 6) : QRect());
    spot.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&spot));
    QTest::qWait(300);  // let the compositor draw the new shape
  }
};

struct ClickCase {
  const char* name;
  bool hole_on_left;  // false: no hole at all
  bool click_left;
  bool reaches;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }


class ClickThrough : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickThrough, OnlyTheHoleLetsClicksThrough) {
  const ClickCase& c = GetParam();
  Desk d;
  d.light(c.hole_on_left ? d.left : nullptr);
  QPushButton* target = c.click_left ? d.left : d.right;
  int& count = c.click_left ? d.left_clicks : d.right_clicks;
  x::click_at(global_rect(target).center());
  if (c.reaches) {
    EXPECT_TRUE(x::wait_until([&] { return count == 1; }));
  } else {
    QTest::qWait(600);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(d.left_clicks + d.right_clicks, c.reaches ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Spotlight, ClickThrough,
    ::testing::Values(ClickCase{"in_the_hole", true, true, true},
                      ClickCase{"on_the_dimmed_part", true, false, false},
                      ClickCase{"no_hole_takes_all", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spotlight, MovingTheHoleMovesWhereClicksGetThrough) {
  Desk d;
  d.light(d.left);
  d.light(d.right);  // as the tour does between steps
  x::click_at(global_rect(d.left).center());
  x::click_at(global_rect(d.right).center());
  EXPECT_TRUE(x::wait_until([&] { return d.right_clicks == 1; }));
  QTest::qWait(300);
  EXPECT_EQ(d.left_clicks, 0);
}

TEST(Spotlight, LeavesTheKeyboardWithTheWindowBelow) {
  Desk d;
  const unsigned long before = x::active_window();
  ASSERT_EQ(before, d.win.winId());
  d.light(d.left);
  QTest::qWait(300);
  EXPECT_EQ(x::active_window(), before);
  EXPECT_FALSE(d.spot.hasFocus());
}

int brightness(QColor c) { return c.red() + c.green() + c.blue(); }

TEST(Spotlight, DimmedPartIsDarkerThanTheHoleOnScreen) {
  Desk d;
  d.light(d.left);
  QTest::qWait(300);
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  const QRect hole = global_rect(d.left).adjusted(-8, -6, 8, 6);
  // inside the hole, clear of the button: the window's white
  const QColor in_hole = screen.pixelColor(hole.left() + 3, hole.center().y());
  // on the dimmed part, far from hole and rings: white under black at alpha 190
  const QPoint far = d.win.mapToGlobal(QPoint(850, 40));
  const QColor dimmed = screen.pixelColor(far);
  EXPECT_GT(brightness(in_hole), 600) << in_hole.name();
  EXPECT_LT(brightness(dimmed), 3 * 90) << dimmed.name();
  // translucent, not opaque black: the window shows through
  EXPECT_GT(brightness(dimmed), 3 * 40) << dimmed.name();
}

TEST(Card, LiesAboveTheOverlayAndTakesClicks) {
  Desk d;
  d.light(d.left);
  spotlight::Card card;
  int clicks = 0;
  card.set_content("Title", "Body", {{"Go", [&] { ++clicks; }, true}});
  card.move(d.win.mapToGlobal(QPoint(400, 100)));
  card.show();
  card.raise();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  QTest::qWait(300);
  x::click_at(global_rect(card.buttons[0]).center());
  EXPECT_TRUE(x::wait_until([&] { return clicks == 1; }));
}

}  // namespace

#include "tour/tour.h"

namespace {

// A tour over a real window: the lit button takes a real click through the hole while the
// tour runs, and a real click on the card's primary button goes to the next step.
TEST(TourX, LitControlsStayUsableAndTheCardDrivesTheTour) {
  Desk d;
  std::vector<tour::TourStep> steps = {{{d.left}, "Left", "Press it."}, {{d.right}, "Right", "Or this."}};
  tour::Tour t(&d.win, steps, [](const QString& key) { return key; });
  std::vector<bool> ended;
  QObject::connect(&t, &tour::Tour::finished, [&](bool never) { ended.push_back(never); });
  t.start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(t.card));
  QTest::qWait(400);
  x::click_at(global_rect(d.left).center());
  EXPECT_TRUE(x::wait_until([&] { return d.left_clicks == 1; }));
  x::click_at(global_rect(t.card->buttons.back()).center());  // tour_next
  EXPECT_TRUE(x::wait_until([&] { return t.i == 1; }));
  QTest::qWait(400);
  x::click_at(global_rect(d.right).center());
  EXPECT_TRUE(x::wait_until([&] { return d.right_clicks == 1; }));
  x::click_at(global_rect(t.card->buttons.back()).center());  // tour_finish
  EXPECT_TRUE(x::wait_until([&] { return !ended.empty(); }));
  EXPECT_EQ(ended, std::vector<bool>{true});
  EXPECT_FALSE(t.spot->isVisible());
}

}  // namespace
