// The instruction card: its rows of buttons and links, rebuilt from outside and from inside one
// of its own buttons, in both directions, and its size.
#include "spotlight/card.h"

#include "support/qt_print.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using spotlight::Card;
using spotlight::CardButton;
using spotlight::CardLink;

namespace {

// Global coordinates let widgets be compared whatever parent each one sits in.
int gx(QWidget* w) { return w->mapToGlobal(QPoint(0, 0)).x(); }

TEST(Card, FillsBothRowsInOrderAndCallsTheActions) {
  Card card;
  std::vector<std::string> calls;
  // A button takes its text, its action and whether it is primary; a link has no primary flag. The
  // actions hold calls by reference, so it must live as long as they can be clicked.
  card.set_content("Step", "Do <b>this</b>",
                   {{"Back", [&] { calls.push_back("back"); }, false},
                    {"Next", [&] { calls.push_back("next"); }, true}},
                   {{"Close", [&] { calls.push_back("close"); }}});
  ASSERT_EQ(card.buttons.size(), 2u);
  ASSERT_EQ(card.extra_buttons.size(), 1u);
  EXPECT_EQ(card.buttons[0]->text(), "Back");
  EXPECT_EQ(card.buttons[0]->objectName(), "");
  // The primary flag shows up as the object name, which a Qt style sheet can select on; renaming
  // it here means renaming it there.
  EXPECT_EQ(card.buttons[1]->objectName(), "go");
  EXPECT_EQ(card.buttons[0]->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(card.extra_buttons[0]->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(card.extra_buttons[0]->styleSheet(), spotlight::LINK_QSS);
  EXPECT_EQ(card.title->text(), "Step");
  EXPECT_EQ(card.body->textFormat(), Qt::RichText);
  card.show();
  // Waiting for exposure lets the layout place the buttons before the clicks are aimed at their
  // centres.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  // The clicks go in another order than the entries, so the recorded calls show that each button
  // runs its own action and not merely the next one.
  QTest::mouseClick(card.buttons[1], Qt::LeftButton);
  QTest::mouseClick(card.extra_buttons[0], Qt::LeftButton);
  QTest::mouseClick(card.buttons[0], Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"next", "close", "back"}));
  EXPECT_TRUE(card.isVisible());  // a click changes nothing by itself
}

// The sizes of the second fill. The first is always two buttons and two links, so the cases cover
// emptying both rows, keeping the counts, and growing or shrinking one row while the other
// empties.
struct ListCase {
  const char* name;
  size_t buttons;
  size_t links;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }


class CardLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(CardLists, ReplacesBothRowsWholly) {
  const ListCase& c = GetParam();
  Card card;
  card.set_content("A", "a", {{"x", {}, true}, {"y", {}, true}}, {{"l", {}}, {"m", {}}});
  // A QPointer turns null when its object is destroyed, so the same list can show first that the
  // old buttons still live and later that they are gone.
  std::vector<QPointer<QPushButton>> old;
  for (auto* b : card.buttons) old.emplace_back(b);
  for (auto* b : card.extra_buttons) old.emplace_back(b);
  // The actions are empty here; nothing in this test clicks.
  std::vector<CardButton> bs(c.buttons, CardButton{"b", {}, true});
  std::vector<CardLink> ls(c.links, CardLink{"l", {}});
  card.set_content("B", "b", bs, ls);
  EXPECT_EQ(card.buttons.size(), c.buttons);
  EXPECT_EQ(card.extra_buttons.size(), c.links);
  // The layout's count takes in every item, spacers too, so it would reveal an entry left behind
  // even when the vector has the right size.
  EXPECT_EQ(card.row->count(), static_cast<int>(c.buttons));
  EXPECT_EQ(card.row2->count(), static_cast<int>(c.links));
  for (auto* b : card.buttons) EXPECT_EQ(b->objectName(), "go");  // several primaries: all red
  for (auto& b : old) {
    ASSERT_TRUE(b);  // deleted later, not now
    EXPECT_FALSE(b->isVisible());
    // An old button without a parent is no longer deleted along with the card, so the deferred
    // deletion is what frees it.
    EXPECT_EQ(b->parent(), nullptr);
  }
  // The test runs no event loop of its own, so the pending deletions are delivered by hand;
  // nullptr means for all receivers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (auto& b : old) EXPECT_FALSE(b);
}

INSTANTIATE_TEST_SUITE_P(Card, CardLists,
                         ::testing::Values(ListCase{"empty", 0, 0}, ListCase{"same", 2, 2},
                                           ListCase{"buttons_only", 3, 0},
                                           ListCase{"links_only", 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A button's action may replace the very button being clicked. Qt still works with that button
// after the action returns, so set_content must put off its deletion. Go is clicked once and Again
// four times, which makes five rounds, and the link makes the sixth.
TEST(Card, RebuiltFromInsideItsOwnButton) {
  Card card;
  int rounds = 0;
  std::function<void()> again;
  // The function is declared before it is assigned so that the lambda can refer to itself and give
  // the new buttons the same action.
  again = [&] {
    ++rounds;
    card.set_content(QString("Round %1").arg(rounds), "body",
                     {{"Back", again, false}, {"Again", again, true}}, {{"Link", again}});
    // the new buttons are in place while the action still runs
    EXPECT_EQ(card.buttons.size(), 2u);
    // isVisibleTo looks only at the chain up to the card, so the answer does not depend on the
    // card being on screen.
    EXPECT_TRUE(card.buttons[1]->isVisibleTo(&card));
  };
  card.set_content("Start", "body", {{"Go", again, true}});
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  for (int k = 0; k < 5; ++k) {
    // The button is fetched anew each time, since the one clicked before has been replaced.
    QTest::mouseClick(card.buttons.back(), Qt::LeftButton);
    // Frees the last round's buttons before the next click, so a leftover use of them would
    // surface within the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QTest::mouseClick(card.extra_buttons.front(), Qt::LeftButton);
  EXPECT_EQ(rounds, 6);
  EXPECT_EQ(card.title->text(), "Round 6");
}

// The card is on the heap because its own action disposes of it; the test must not delete it
// again. deleteLater lets the click finish first, where a plain delete would destroy the button in
// the middle of it.
TEST(Card, ActionThatDeletesTheCardLater) {
  auto* card = new Card();
  QPointer<Card> watch(card);
  card->set_content("T", "B", {{"Close", [card] { card->deleteLater(); }, true}});
  card->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
  QTest::mouseClick(card->buttons[0], Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watch);
}

class CardDirection : public ::testing::TestWithParam<bool> {};

TEST_P(CardDirection, FirstEntryStandsFirstInReadingOrder) {
  const bool rtl = GetParam();
  Card card(rtl);
  card.set_content("Title", "Body", {{"1", {}, false}, {"2", {}, true}}, {{"a", {}}, {"b", {}}});
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  EXPECT_EQ(card.layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // Left to right, the first entry has the smaller x and both sides are true; right to left, both
  // are false.
  EXPECT_EQ(gx(card.buttons[0]) < gx(card.buttons[1]), !rtl);
  EXPECT_EQ(gx(card.extra_buttons[0]) < gx(card.extra_buttons[1]), !rtl);
  // with no stretch the buttons share the row's width, 20 px in from each side of the box
  const int inner = 440 - 2 * 20;
  // The widths must add up to 400 within 12 px, which leaves room for a gap between the two
  // buttons.
  EXPECT_NEAR(card.buttons[0]->width() + card.buttons[1]->width(), inner, 12);
}

INSTANTIATE_TEST_SUITE_P(Card, CardDirection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rtl" : "ltr"; });

TEST(Card, WidthIsFixedAndHeightFollowsTheContent) {
  Card card;
  card.set_content("Short", "one line", {{"OK", {}, true}});
  const int short_h = card.height();
  EXPECT_EQ(card.width(), 440);
  // The title does not wrap, so this text would push the card wider if its width were not fixed.
  // The long body wraps instead and adds height.
  card.set_content("A title that is a good deal wider than the card itself could ever show in one",
                   QString("word ").repeated(200), {{"OK", {}, true}});
  EXPECT_EQ(card.width(), 440);
  EXPECT_GT(card.height(), short_h);
  EXPECT_FALSE(card.title->wordWrap());
  EXPECT_TRUE(card.body->wordWrap());
  // a height fixed by the user stays through the next fill
  card.setFixedHeight(300);
  // The earlier fills changed the height to suit the content; this one must leave the 300 alone.
  card.set_content("T", "b", {{"OK", {}, true}});
  EXPECT_EQ(card.size(), QSize(440, 300));
}

TEST(Card, PrimaryButtonIsRedAndTheBoxHasARedBorder) {
  Card card;
  card.set_content("T", "B", {{"Plain", {}, false}, {"Go", {}, true}});
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  const QImage go = card.buttons[1]->grab().toImage();
  // Sampled near the top edge at mid-width, away from the rounded corners and above the text, so
  // the pixel is plain background.
  EXPECT_EQ(go.pixelColor(go.width() / 2, 3).name(), "#e60023");
  const QImage plain = card.buttons[0]->grab().toImage();
  EXPECT_EQ(plain.pixelColor(plain.width() / 2, 3).name(), "#e8eaee");
  const QImage box = card.box->grab().toImage();
  EXPECT_EQ(box.pixelColor(box.width() / 2, 1).name(), "#e60023");  // the 3 px border
  EXPECT_EQ(box.pixelColor(box.width() / 2, 8).name(), "#ffffff");
  const QImage title = card.title->grab().toImage();
  int red = 0;
  for (int y = 0; y < title.height(); ++y)
    for (int x = 0; x < title.width(); ++x)
      if (title.pixelColor(x, y).red() > 180 && title.pixelColor(x, y).green() < 90) ++red;
  // Smoothed letter edges blend with the background, so clearly red pixels are counted by range
  // instead of matching one exact colour.
  EXPECT_GT(red, 5);
}

TEST(Card, CanTakeTheFocusAndStaysOnTop) {
  Card card;
  // Here the card differs from the overlay, whose window refuses the focus.
  EXPECT_FALSE(card.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(card.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(card.testAttribute(Qt::WA_TranslucentBackground));
}

}  // namespace

namespace {

// Heights the tour and the card itself settle on must match what the texts need at the card's
// real width: a card laid out for a narrower body shows wide empty bands round its text.
struct FitCase {
  const char* name;
  // UTF-8 bytes with rich-text tags; the test decodes them with fromUtf8, which the Persian case
  // needs.
  const char* body;
  bool rtl;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class CardFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(CardFit, HeightIsWhatTheTextNeedsAtTheCardsWidth) {
  const FitCase& c = GetParam();
  Card card(c.rtl);
  card.set_content("Step 2 of 12 — The link", QString::fromUtf8(c.body),
                   {{"‹ Back", {}, false}, {"Next ›", {}, true}}, {{"Close tutorial", {}}});
  // The height of a wrapping text depends on its width, so the layout is asked for the height at
  // 440 px, margins included.
  const int need = card.layout()->totalHeightForWidth(440);
  EXPECT_LE(card.height(), need + 1) << "after set_content";
  // the tour's rule: the larger of the size hint and the height for the card's width
  EXPECT_LE(card.sizeHint().height(), need + 1) << "size hint";
  // From here the card has the height the tour would give it, and the checks below look at how the
  // layout shares it out.
  card.setFixedHeight(std::max(card.sizeHint().height(), need));
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  // title, body and rows sit at the layout's own spacing, with no band between them
  const int gap = card.body->geometry().top() - card.title->geometry().bottom() - 1;
  // QRect::bottom() is the last row inside the rectangle, hence the 1 taken off: a title ending at
  // row 19 and a body starting at row 30 have 10 rows between them.
  EXPECT_LE(gap, 12);
  // The lower bound catches clipped text, the upper one below an empty band inside the label
  // itself.
  EXPECT_GE(card.body->height(), card.body->heightForWidth(card.body->width()));
  EXPECT_LE(card.body->height(), card.body->heightForWidth(card.body->width()) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Card, CardFit,
    ::testing::Values(
        FitCase{"one_line", "Paste the link here.", false},
        FitCase{"two_lines",
                "Paste the link of a Pinterest <b>board</b> or <b>pin</b> here. The <b>Paste</b> "
                "button puts in what you have copied.",
                false},
        FitCase{"long_rtl",
                "لینک یک <b>بورد</b> یا <b>پین</b> پینترست را اینجا بچسبانید. دکمهٔ <b>چسباندن</b> "
                "هر چه را کپی کرده‌اید اینجا می‌گذارد.<br>برای ادامه <b>بعدی ›</b> را بزنید، یا هر وقت "
                "خواستید آموزش را ببندید.",
                true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
