// The dimming overlay: where its hole lies and what its mask lets through, and where the two
// rings are drawn at two phases of the pulse.
#include "spotlight/spotlight.h"

#include "support/qt_print.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

using spotlight::Spotlight;

namespace {

struct RingCase {
  int pulse;
  double grow;
};

class RingGeometry : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingGeometry, RingsStandOutFromTheHole) {
  const RingCase& c = GetParam();
  EXPECT_DOUBLE_EQ(spotlight::ring_grow(c.pulse), c.grow);
  const QRect hole(100, 50, 200, 40);
  EXPECT_EQ(spotlight::inner_ring(hole, c.pulse),
            QRectF(100 - c.grow, 50 - c.grow, 200 + 2 * c.grow, 40 + 2 * c.grow));
  EXPECT_EQ(spotlight::outer_ring(hole, c.pulse),
            QRectF(95 - c.grow, 45 - c.grow, 210 + 2 * c.grow, 50 + 2 * c.grow));
}

INSTANTIATE_TEST_SUITE_P(Spotlight, RingGeometry,
                         ::testing::Values(RingCase{0, 8.0}, RingCase{1, 7.5}, RingCase{9, 3.5},
                                           RingCase{10, 3.0}, RingCase{11, 3.5},
                                           RingCase{19, 7.5}));

TEST(Spotlight, StartsHiddenWithoutHoleAtPhaseZero) {
  Spotlight s;
  EXPECT_FALSE(s.isVisible());
  EXPECT_TRUE(s.hole.isNull());
  EXPECT_EQ(s.pulse(), 0);
  EXPECT_TRUE(s.windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(s.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(s.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(s.testAttribute(Qt::WA_TranslucentBackground));
}

struct AreaCase {
  const char* name;
  QRect area;
  QRect hole;          // screen coordinates
  QRect stored;        // expected `hole` in the overlay's coordinates
  QRegion mask;        // expected mask
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }


class SetArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(SetArea, StoresTheHoleAndCutsTheMask) {
  const AreaCase& c = GetParam();
  Spotlight s;
  s.set_area(c.area, c.hole);
  EXPECT_EQ(s.geometry(), c.area);
  EXPECT_EQ(s.hole, c.stored);
  EXPECT_EQ(s.hole.isNull(), c.stored.isNull());
  EXPECT_EQ(s.mask(), c.mask);
  EXPECT_FALSE(s.isVisible());  // set_area never shows
}

const QRect kArea(200, 100, 800, 600);
const QRegion kFull(0, 0, 800, 600);

INSTANTIATE_TEST_SUITE_P(
    Spotlight, SetArea,
    ::testing::Values(
        AreaCase{"no_hole", kArea, QRect(), QRect(), kFull},
        AreaCase{"hole_inside", kArea, QRect(300, 200, 100, 50), QRect(100, 100, 100, 50),
                 kFull.subtracted(QRegion(100, 100, 100, 50))},
        AreaCase{"empty_not_null", kArea, QRect(300, 200, 0, 50), QRect(100, 100, 0, 50), kFull},
        AreaCase{"hole_reaching_out", kArea, QRect(150, 80, 100, 50), QRect(-50, -20, 100, 50),
                 kFull.subtracted(QRegion(0, 0, 50, 30))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spotlight, SameAreaAgainKeepsThePhase) {
  Spotlight s;
  s.set_area(kArea, QRect(300, 200, 100, 50));
  s.set_pulse(7);
  s.set_area(kArea, QRect(300, 200, 100, 50));
  EXPECT_EQ(s.pulse(), 7);
  EXPECT_EQ(s.hole, QRect(100, 100, 100, 50));
}

TEST(Spotlight, TimerAdvancesThePhaseAndWrapsAfterNineteen) {
  Spotlight s;  // hidden: the timer runs all the same
  s.set_pulse(19);
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.pulse() != 19; }, 5000));
  EXPECT_EQ(s.pulse(), 0);
}

// Paints the overlay as the screen would show it over a white window (inside the mask only).
QImage composed(Spotlight& s) {
  QImage img(s.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  s.render(&img);
  QImage out(s.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, img);
  return out;
}

bool whitish(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool reddish(QColor c) { return c.red() > 170 && c.green() < 70 && c.blue() < 90; }
bool dim(QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

// Pixels straight above the middle of the hole's top edge, `d` px out.
QColor above(const QImage& img, const QRect& hole, int d) {
  return img.pixelColor(hole.center().x(), hole.top() - d);
}

struct PhaseCase {
  int pulse;
  int inner;  // distance of the inner (white) ring's stroke centre from the hole
  int outer;  // distance of the outer (red) ring's stroke centre
};

class RingPixels : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(RingPixels, DrawsTheRingsWhereThePhaseSays) {
  const PhaseCase& c = GetParam();
  Spotlight s;
  const QRect hole_screen(kArea.x() + 300, kArea.y() + 200, 160, 60);
  s.set_area(kArea, hole_screen);
  s.set_pulse(c.pulse);
  const QImage img = composed(s);
  const QRect hole = s.hole;
  EXPECT_TRUE(whitish(img.pixelColor(hole.center()))) << "the hole stays bright";
  EXPECT_TRUE(whitish(above(img, hole, 0)));  // the hole's own top row
  EXPECT_TRUE(whitish(above(img, hole, c.inner))) << above(img, hole, c.inner).name().toStdString();
  EXPECT_TRUE(reddish(above(img, hole, c.outer))) << above(img, hole, c.outer).name().toStdString();
  EXPECT_TRUE(dim(above(img, hole, c.outer + 5))) << "beyond the rings: dimmed";
  // far from the hole: black at alpha 190 over white gives 255 - 190 = 65
  const QColor far = img.pixelColor(10, 10);
  EXPECT_NEAR(far.red(), 65, 3);
  EXPECT_NEAR(far.blue(), 65, 3);
}

INSTANTIATE_TEST_SUITE_P(Spotlight, RingPixels,
                         ::testing::Values(PhaseCase{0, 8, 13}, PhaseCase{10, 3, 8}));

TEST(Spotlight, NoHoleDimsEverythingWithoutRings) {
  Spotlight s;
  s.set_area(kArea, QRect());
  const QImage img = composed(s);
  int not_dim = 0;
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7)
      if (!dim(img.pixelColor(x, y))) ++not_dim;
  EXPECT_EQ(not_dim, 0);
}

TEST(Spotlight, EmptyHoleStillGetsRings) {
  Spotlight s;
  s.set_area(kArea, QRect(kArea.x() + 300, kArea.y() + 200, 0, 60));
  s.set_pulse(10);
  const QImage img = composed(s);
  int red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 250; x < 350; ++x)
      if (reddish(img.pixelColor(x, y))) ++red;
  EXPECT_GT(red, 50);
}

}  // namespace
