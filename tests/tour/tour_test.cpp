// The guided tour: where the card goes, what each step offers, how a run ends, and how the
// overlay and card follow the window.
#include "tour/tour.h"

#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "support/qt_print.h"

#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using tour::Tour;
using tour::TourStep;

namespace {

struct PlaceCase {
  const char* name;
  QRect area;
  QRect hole;
  QPoint expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }


class CardPosition : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(CardPosition, FollowsTheFormulas) {
  const PlaceCase& c = GetParam();
  EXPECT_EQ(tour::card_position(c.area, c.hole, 440, 200), c.expected);
}

// area: left 100, top 50, right 1099, bottom 749, centre (599, 399); card 440 × 200
const QRect kArea(100, 50, 1000, 700);

INSTANTIATE_TEST_SUITE_P(
    Tour, CardPosition,
    ::testing::Values(
        PlaceCase{"no_hole_centred", kArea, QRect(), QPoint(379, 299)},
        PlaceCase{"below_the_hole", kArea, QRect(300, 100, 200, 40), QPoint(179, 157)},
        // bottom 525: 525 + 18 + 200 = 743 = area bottom - 6, still below
        PlaceCase{"below_at_equality", kArea, QRect(300, 485, 200, 41), QPoint(179, 543)},
        // one pixel lower: above, 18 px over the hole's top
        PlaceCase{"above_one_past", kArea, QRect(300, 486, 200, 41), QPoint(179, 268)},
        PlaceCase{"above_never_over_top", kArea, QRect(300, 60, 200, 600), QPoint(179, 56)},
        PlaceCase{"left_limit", kArea, QRect(100, 100, 50, 40), QPoint(108, 157)},
        PlaceCase{"right_limit", kArea, QRect(1000, 100, 90, 40), QPoint(651, 157)},
        PlaceCase{"narrow_area_left_wins", QRect(100, 50, 300, 700), QRect(150, 100, 50, 40),
                  QPoint(108, 157)},
        PlaceCase{"narrow_area_no_hole", QRect(100, 50, 300, 700), QRect(), QPoint(108, 299)}),
    [](const auto& info) { return std::string(info.param.name); });

// A window with a few widgets to point at.
struct Fixture {
  QWidget win;
  QLabel* a;
  QLabel* b;
  QPushButton* c;
  Fixture() {
    win.setGeometry(300, 200, 1000, 700);
    a = new QLabel("first", &win);
    a->setGeometry(40, 30, 200, 30);
    b = new QLabel("second", &win);
    b->setGeometry(40, 300, 300, 30);
    c = new QPushButton("third", &win);
    c->setGeometry(600, 600, 120, 40);
    win.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&win));
  }
  std::vector<TourStep> steps(int n) {
    std::vector<TourStep> out;
    const QList<QPointer<QWidget>> targets[] = {{a}, {b, c}, {c}};
    for (int k = 0; k < n; ++k)
      out.push_back({targets[k % 3], QString("Title %1").arg(k + 1), QString("Body %1").arg(k + 1)});
    return out;
  }
};

QString lookup(const QString& key) {
  if (key == "tour_step") return "Step {n} of {t}";
  return "[" + key + "]";
}

std::vector<QString> texts(const std::vector<QPushButton*>& bs) {
  std::vector<QString> out;
  for (auto* b : bs) out.push_back(b->objectName() == "go" ? "*" + b->text() : b->text());
  return out;
}

struct StepCase {
  int steps;
  int at;  // step index, from 0
  std::vector<QString> buttons;
  std::vector<QString> links;
};

class TourSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TourSteps, OffersTheRightButtonsAndLinks) {
  const StepCase& c = GetParam();
  Fixture f;
  Tour t(&f.win, f.steps(c.steps), lookup);
  t.start();
  for (int k = 0; k < c.at; ++k) t.next();
  EXPECT_EQ(texts(t.card->buttons), c.buttons);
  EXPECT_EQ(texts(t.card->extra_buttons), c.links);
  EXPECT_EQ(t.card->title->text(), QString("Step %1 of %2 \u2014 Title %1").arg(c.at + 1).arg(c.steps));
  EXPECT_EQ(t.card->body->text(), QString("Body %1").arg(c.at + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Tour, TourSteps,
    ::testing::Values(StepCase{1, 0, {"*[tour_finish]"}, {"[tour_skip]"}},
                      StepCase{3, 0, {"*[tour_next]"}, {"[tour_skip]", "[tour_never]"}},
                      StepCase{3, 1, {"[tour_back]", "*[tour_next]"}, {"[tour_skip]", "[tour_never]"}},
                      StepCase{3, 2, {"[tour_back]", "*[tour_finish]"}, {"[tour_skip]"}}));

// How a run ends: the clicks made on the card, in order, and what `finished` carries.
struct EndCase {
  const char* name;
  int steps;
  std::vector<std::pair<char, int>> clicks;  // ('b' main button | 'l' link, index in its row)
  bool expected;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }


class TourEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TourEnds, FinishedCarriesWhetherToStopForGood) {
  const EndCase& c = GetParam();
  Fixture f;
  Tour t(&f.win, f.steps(c.steps), lookup);
  std::vector<bool> got;
  QObject::connect(&t, &Tour::finished, [&](bool never) { got.push_back(never); });
  t.start();
  for (auto [row, index] : c.clicks) {
    auto& list = row == 'b' ? t.card->buttons : t.card->extra_buttons;
    ASSERT_LT(static_cast<size_t>(index), list.size());
    QTest::mouseClick(list[static_cast<size_t>(index)], Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], c.expected);
  EXPECT_FALSE(t.alive);
  EXPECT_FALSE(t.spot->isVisible());
  EXPECT_FALSE(t.card->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Tour, TourEnds,
    ::testing::Values(
        EndCase{"one_step_finish", 1, {{'b', 0}}, true},
        EndCase{"one_step_close", 1, {{'l', 0}}, true},
        EndCase{"close_on_first", 3, {{'l', 0}}, false},
        EndCase{"never_on_first", 3, {{'l', 1}}, true},
        EndCase{"through_to_finish", 3, {{'b', 0}, {'b', 1}, {'b', 1}}, true},
        EndCase{"close_on_last", 3, {{'b', 0}, {'b', 1}, {'l', 0}}, true},
        EndCase{"back_then_close", 3, {{'b', 0}, {'b', 0}, {'l', 0}}, false},
        EndCase{"never_on_middle", 3, {{'b', 0}, {'l', 1}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tour, BackOnTheFirstStepDoesNothing) {
  Fixture f;
  Tour t(&f.win, f.steps(3), lookup);
  t.start();
  t.back();
  EXPECT_EQ(t.i, 0);
  EXPECT_TRUE(t.alive);
}

TEST(Tour, PlacesOverlayOverTheClientAreaAndTheCardBesideTheHole) {
  Fixture f;
  Tour t(&f.win, f.steps(3), lookup);
  t.start();
  const QRect area(f.win.mapToGlobal(QPoint(0, 0)), f.win.size());
  EXPECT_TRUE(t.spot->isVisible());
  EXPECT_TRUE(t.card->isVisible());
  EXPECT_EQ(t.spot->geometry(), area);
  // step 1 lights `a` (40, 30, 200 × 30), grown 8 px left and right, 6 px top and bottom
  EXPECT_EQ(t.spot->hole, QRect(32, 24, 216, 42));
  const QRect hole_screen = t.spot->hole.translated(area.topLeft());
  EXPECT_EQ(t.card->pos(), tour::card_position(area, hole_screen, 440, t.card->height()));
  EXPECT_EQ(t.card->width(), 440);
  // step 2 lights `b` and `c` together
  t.next();
  EXPECT_EQ(t.spot->hole, QRect(40, 300, 680, 340).adjusted(-8, -6, 8, 6));
  // the card is tall enough for its text at its width
  EXPECT_GE(t.card->height(), t.card->layout()->totalHeightForWidth(440));
}

TEST(Tour, HiddenTargetsAreLeftOutAndNoneVisibleCentresTheCard) {
  Fixture f;
  f.c->hide();
  EXPECT_EQ(tour::hole_of({f.b, f.c, nullptr}), QRect(f.b->mapToGlobal(QPoint(0, 0)), f.b->size()).adjusted(-8, -6, 8, 6));
  Tour t(&f.win, {{{f.c, nullptr}, "Only hidden", "x"}}, lookup);
  t.start();
  EXPECT_TRUE(t.spot->hole.isNull());
  const QRect area(f.win.mapToGlobal(QPoint(0, 0)), f.win.size());
  EXPECT_EQ(t.card->pos(), tour::card_position(area, QRect(), 440, t.card->height()));
}

TEST(Tour, TargetDeletedDuringTheTourIsSkipped) {
  Fixture f;
  Tour t(&f.win, {{{f.a, f.b}, "T", "B"}}, lookup);
  t.start();
  delete f.b;
  f.b = nullptr;
  // the next tick places the hole around what is left (a loaded machine may run it late)
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.spot->hole == QRect(32, 24, 216, 42); }, 5000))
      << testing::PrintToString(t.spot->hole);
}

TEST(Tour, FollowsTheWindowAndHidesWithIt) {
  Fixture f;
  Tour t(&f.win, f.steps(2), lookup);
  t.start();
  f.win.move(350, 260);
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.spot->geometry().topLeft() == f.win.mapToGlobal(QPoint(0, 0)); }, 5000));
  f.win.hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.spot->isVisible() && !t.card->isVisible(); }, 5000));
  EXPECT_TRUE(t.alive);
  f.win.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.spot->isVisible() && t.card->isVisible(); }, 5000));
  EXPECT_EQ(t.i, 0);
}

TEST(Tour, RevealHookRunsBeforeEachStepWithItsTargets) {
  Fixture f;
  std::vector<QList<QWidget*>> seen;
  Tour t(&f.win, f.steps(3), lookup, false, [&](const QList<QWidget*>& targets) { seen.push_back(targets); });
  t.start();
  t.next();
  t.back();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], QList<QWidget*>({f.a}));
  EXPECT_EQ(seen[1], QList<QWidget*>({f.b, f.c}));
  EXPECT_EQ(seen[2], QList<QWidget*>({f.a}));
}

// A second click on Next that waits in the queue (a double click on a busy window) is handled in
// the event pass after the reveal hook: the step it leads to is the one shown, whole.
TEST(Tour, ClickQueuedDuringTheRevealShowsTheStepItLeadsTo) {
  Fixture f;
  Tour* tp = nullptr;
  bool queued = false;
  Tour t(&f.win, f.steps(4), lookup, false, [&](const QList<QWidget*>&) {
    if (!tp || tp->i != 1 || queued) return;
    queued = true;
    // the card still shows step 1: the queued click lands on its Next button
    QPushButton* next = tp->card->buttons.back();
    const QPointF at = QRectF(next->rect()).center();
    const QPointF global = next->mapToGlobal(at);
    QCoreApplication::postEvent(next, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                      Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(next, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                      Qt::NoButton, Qt::NoModifier));
  });
  tp = &t;
  t.start();
  QTest::mouseClick(t.card->buttons.back(), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(queued);
  EXPECT_EQ(t.i, 2);
  EXPECT_EQ(t.card->title->text(), QString("Step 3 of 4 \u2014 Title 3"));
  EXPECT_EQ(t.card->body->text(), QString("Body 3"));
  EXPECT_EQ(texts(t.card->buttons), (std::vector<QString>{"[tour_back]", "*[tour_next]"}));
  // the hole is the third step's
  const QRect area(f.win.mapToGlobal(QPoint(0, 0)), f.win.size());
  EXPECT_EQ(t.spot->hole.translated(area.topLeft()), tour::hole_of({f.c}));
}

TEST(Tour, LabelsAreLookedUpAtEachStep) {
  Fixture f;
  QString lang = "en";
  Tour t(&f.win, f.steps(3), [&](const QString& key) { return lang + ":" + key; });
  t.start();
  EXPECT_EQ(t.card->buttons[0]->text(), "en:tour_next");
  lang = "fa";
  t.next();
  EXPECT_EQ(t.card->buttons[0]->text(), "fa:tour_back");
}

TEST(Tour, RtlGoesToTheCardOnly) {
  Fixture f;
  Tour t(&f.win, f.steps(2), lookup, true);
  t.start();
  EXPECT_EQ(t.card->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(texts(t.card->extra_buttons), (std::vector<QString>{"[tour_skip]", "[tour_never]"}));
}

// The window's language changes while the tour runs: the card shows the same step again, every
// text of it in the new language, laid out in the new direction.
TEST(Tour, LanguageSwitchRetellsTheCurrentStep) {
  Fixture f;
  QString lang = "en";
  const auto steps_in = [&](const QString& l) {
    std::vector<TourStep> out = f.steps(3);
    for (TourStep& s : out) {
      s.title = l + ":" + s.title;
      s.body = l + ":" + s.body;
    }
    return out;
  };
  Tour t(&f.win, steps_in("en"), [&](const QString& key) { return lang + ":" + key; });
  std::vector<bool> ended;
  QObject::connect(&t, &Tour::finished, [&](bool never) { ended.push_back(never); });
  t.start();
  t.next();
  for (const char* to : {"fa", "en"}) {
    const bool rtl = QString(to) == "fa";
    QPointer<spotlight::Card> before = t.card;
    lang = to;
    t.switch_language(steps_in(to), rtl);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SCOPED_TRACE(to);
    EXPECT_EQ(t.i, 1);
    EXPECT_TRUE(t.alive);
    EXPECT_EQ(t.card->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_EQ(t.card->title->text(), lang + ":tour_step — " + lang + ":Title 2");
    EXPECT_EQ(t.card->body->text(), lang + ":Body 2");
    EXPECT_EQ(texts(t.card->buttons), (std::vector<QString>{lang + ":tour_back", "*" + lang + ":tour_next"}));
    EXPECT_EQ(texts(t.card->extra_buttons), (std::vector<QString>{lang + ":tour_skip", lang + ":tour_never"}));
    EXPECT_TRUE(t.card->isVisible());
    EXPECT_FALSE(before) << "the card of the old direction is gone";
    // the new card drives the run
    QTest::mouseClick(t.card->buttons.back(), Qt::LeftButton);
    EXPECT_EQ(t.i, 2);
    EXPECT_EQ(t.card->title->text(), lang + ":tour_step — " + lang + ":Title 3");
    t.back();
  }
  // the same direction again keeps the card and refills it
  spotlight::Card* same = t.card;
  t.switch_language(steps_in("en"), false);
  EXPECT_EQ(t.card, same);
  EXPECT_EQ(t.card->body->text(), "en:Body 2");
  EXPECT_TRUE(ended.empty()) << "a switch ends nothing";
}

// Closed from outside (Alt+F4, the window manager's close button, a close request to either
// window): the run ends as its close link would end it, and the ticks do not bring it back.
struct OutsideCase {
  const char* name;
  bool card;  // the card, else the overlay
  int at;     // step index, from 0, of three
  bool expected;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class TourClosedFromOutside : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(TourClosedFromOutside, EndsAsItsCloseLink) {
  const OutsideCase& c = GetParam();
  Fixture f;
  Tour t(&f.win, f.steps(3), lookup);
  std::vector<bool> got;
  QObject::connect(&t, &Tour::finished, [&](bool never) { got.push_back(never); });
  t.start();
  for (int k = 0; k < c.at; ++k) t.next();
  QWidget* target = c.card ? static_cast<QWidget*>(t.card) : t.spot;
  ASSERT_TRUE(target->isVisible());
  target->close();
  QTest::qWait(900);  // two ticks and more
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], c.expected);
  EXPECT_FALSE(t.alive);
  EXPECT_FALSE(t.card->isVisible());
  EXPECT_FALSE(t.spot->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Tour, TourClosedFromOutside,
                         ::testing::Values(OutsideCase{"card_on_first", true, 0, false},
                                           OutsideCase{"card_on_last", true, 2, true},
                                           OutsideCase{"overlay_on_middle", false, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Tour, ClosedFromOutsideTheHandlerMayDeleteTheTour) {
  Fixture f;
  QPointer<Tour> t = new Tour(&f.win, f.steps(2), lookup);
  QPointer<spotlight::Card> card = t->card;
  QObject::connect(t, &Tour::finished, [&](bool) { delete t.data(); });
  t->start();
  card->close();
  EXPECT_FALSE(t);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card);
}

TEST(Tour, FinishedHandlerMayDeleteTheTour) {
  Fixture f;
  QPointer<Tour> t = new Tour(&f.win, f.steps(2), lookup);
  QPointer<spotlight::Card> card = t->card;
  int calls = 0;
  QObject::connect(t, &Tour::finished, [&](bool) {
    ++calls;
    delete t.data();  // at once, inside the click on the card's link
  });
  t->start();
  QTest::mouseClick(card->extra_buttons[0], Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(t);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(card);  // the card goes once the click is over
}

// A modal window opened while the tour runs (a message box, a file dialog) has the screen to
// itself: overlay and card go the moment it shows, stay away while it is up, and the first tick
// after it has closed brings them back on the same step.
TEST(Tour, StepsAsideWhileAnotherModalWindowIsUp) {
  Fixture f;
  Tour t(&f.win, f.steps(3), lookup);
  t.start();
  t.next();
  ASSERT_TRUE(t.card->isVisible());
  QDialog box(&f.win);
  bool at_show = true;
  bool later = true;
  QTimer::singleShot(0, &box, [&] {
    at_show = t.spot->isVisible() || t.card->isVisible();
    QTimer::singleShot(900, &box, [&] {  // two ticks and more
      later = t.spot->isVisible() || t.card->isVisible();
      box.accept();
    });
  });
  box.exec();
  EXPECT_FALSE(at_show) << "gone as the modal window shows";
  EXPECT_FALSE(later) << "the ticks keep them away";
  EXPECT_TRUE(QTest::qWaitFor([&] { return t.spot->isVisible() && t.card->isVisible(); }, 5000));
  EXPECT_EQ(t.i, 1);
  EXPECT_TRUE(t.alive);
}

TEST(Tour, TimerTickAfterEndDoesNothing) {
  Fixture f;
  Tour t(&f.win, f.steps(2), lookup);
  t.start();
  t.skip();
  QTest::qWait(900);
  EXPECT_FALSE(t.spot->isVisible());
  EXPECT_FALSE(t.card->isVisible());
  EXPECT_FALSE(t.timer->isActive());
}

}  // namespace
