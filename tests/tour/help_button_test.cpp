// The round help button: its size, look and callback.
#include "tour/help_button.h"

#include "support/qt_print.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(HelpButton, IsASmallRoundQuestionMark) {
  // The button comes without a parent, so the test owns it and has to delete it.
  std::unique_ptr<QToolButton> b(tour::help_button([] {}));
  EXPECT_EQ(b->parent(), nullptr);
  EXPECT_EQ(b->text(), "?");
  EXPECT_EQ(b->objectName(), "help");
  EXPECT_EQ(b->size(), QSize(22, 22));
  // Equal minimum and maximum sizes keep a layout from stretching the circle.
  EXPECT_EQ(b->minimumSize(), QSize(22, 22));
  EXPECT_EQ(b->maximumSize(), QSize(22, 22));
  EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(b->isCheckable());
  EXPECT_TRUE(b->toolTip().isEmpty());
  // The button carries no style of its own; its look comes from HELP_QSS set on an ancestor, as
  // the last test does.
  EXPECT_TRUE(b->styleSheet().isEmpty());
}

TEST(HelpButton, EachButtonCallsItsOwnCallbackOncePerClick) {
  int first = 0, second = 0;
  std::unique_ptr<QToolButton> a(tour::help_button([&] { ++first; }));
  std::unique_ptr<QToolButton> b(tour::help_button([&] { ++second; }));
  a->show();
  b->show();
  QTest::mouseClick(a.get(), Qt::LeftButton);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  QTest::mouseClick(b.get(), Qt::LeftButton);
  QTest::mouseClick(b.get(), Qt::LeftButton);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(HelpButton, StyleRulesDrawARedRingThatFillsOnHover) {
  QWidget holder;
  holder.setStyleSheet(tour::HELP_QSS);
  QToolButton* b = tour::help_button([] {});
  // From here holder owns the button and deletes it, hence the plain pointer.
  b->setParent(&holder);
  holder.resize(40, 40);
  b->move(9, 9);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  const QImage img = b->grab().toImage();
  // the ring crosses the middle of the left edge, the ground inside is not red
  int red_edge = 0;
  // Row 11 is the middle of the 22 px height, where the ring meets the left edge; one red pixel
  // among the first four is enough.
  for (int x = 0; x < 4; ++x) {
    const QColor c = img.pixelColor(x, 11);
    if (c.red() > 180 && c.green() < 100) ++red_edge;
  }
  EXPECT_GT(red_edge, 0);
  // This point lies about 8 px from the centre, within the radius of 11.
  const QColor inside = img.pixelColor(5, 5);
  EXPECT_FALSE(inside.red() > 180 && inside.green() < 100) << inside.name();
  // The hover colours are checked in the rule's text, without moving a pointer.
  EXPECT_TRUE(tour::HELP_QSS.contains("QToolButton#help:hover { background: #e60023; color: #ffffff; }"));
}

}  // namespace
