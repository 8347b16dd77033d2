// The splash: its texts, its animation arithmetic, and frames painted into an image at fixed
// angles, checked by the pixels that could go wrong without anyone noticing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QtMath>
#include <cmath>
#include <functional>
#include <numbers>

#include "start/language.h"
#include "start/splash.h"
#include "support/test_util.h"

namespace {

using namespace start;

constexpr qreal W = SPLASH_W, H = SPLASH_H;
constexpr qreal CX = W / 2, CY = 126, R = 74;

QImage frame(int angle, const QString& lang, const QPixmap& icon = {}) {
  QImage img(SPLASH_W, SPLASH_H, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paint_splash(p, W, H, angle, icon, lang);
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

bool is_red(QColor c) { return c.red() > 200 && c.green() < 70 && c.blue() < 90 && c.alpha() == 255; }
bool is_green(QColor c) { return c.green() > 180 && c.red() < 60 && c.blue() < 60; }
// Text pixels: the white title and the light grey wait message are the only light things on
// the card when the picture is green or absent.
bool is_light(QColor c) { return std::min({c.red(), c.green(), c.blue()}) > 110 && c.alpha() == 255; }

// The pixel on the ring's centre line at `deg` degrees counter-clockwise from 3 o'clock.
QColor ring_pixel(const QImage& img, double deg, double radius = R) {
  const double a = deg * std::numbers::pi / 180;
  return img.pixelColor(int(std::lround(CX + radius * std::cos(a))), int(std::lround(CY - radius * std::sin(a))));
}

QRect ink_box(const QImage& img, const QRect& area, bool (*pred)(QColor)) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (pred(img.pixelColor(x, y))) box = box.united(QRect(x, y, 1, 1));
  return box;
}

TEST(SplashTexts, EnglishOnlyForEnEverythingElsePersian) {
  EXPECT_EQ(splash_title("en"), QStringLiteral("Olvenstra — Boardlift"));
  EXPECT_EQ(splash_wait("en"), QStringLiteral("Starting the program, please wait"));
  for (const char* lang : {"fa", "de", ""}) {
    EXPECT_EQ(splash_title(lang), QStringLiteral("اولونسترا — بوردلیفت")) << lang;
    EXPECT_EQ(splash_wait(lang), QStringLiteral("برنامه در حال باز شدن است، لطفا کمی صبر کنید")) << lang;
  }
}

TEST(SplashAnimation, AngleStepsAndDots) {
  EXPECT_EQ(next_angle(0), 6);
  EXPECT_EQ(next_angle(348), 354);
  EXPECT_EQ(next_angle(354), 0);  // never 360
  int a = 0;
  for (int i = 0; i < 60; ++i) a = next_angle(a);
  EXPECT_EQ(a, 0) << "one turn is 60 steps";

  struct { int angle, dots; } cases[] = {{0, 0}, {84, 0}, {90, 1}, {174, 1}, {180, 2}, {264, 2}, {270, 3}, {354, 3}};
  for (auto c : cases) EXPECT_EQ(wait_dots(c.angle), c.dots) << c.angle;
}

TEST(SplashGeometry, WorkedFigures) {
  EXPECT_EQ(card_rect(W, H), QRectF(10, 10, 440, 320));
  EXPECT_EQ(shadow_rect(8, W, H), QRectF(2, 6, 456, 336));
  EXPECT_EQ(shadow_rect(1, W, H), QRectF(9, 13, 442, 322));
  EXPECT_EQ(ring_box(W), QRectF(156, 52, 148, 148));
  EXPECT_EQ(icon_origin(W), QPointF(170, 66));
  EXPECT_EQ(icon_origin(461), QPointF(170, 66)) << "an odd width truncates the half pixel";
  EXPECT_EQ(title_rect(W), QRectF(20, 215, 420, 34));
  EXPECT_EQ(wait_rect(W), QRectF(20, 252, 420, 28));
  EXPECT_EQ(bar_rect(W), QRectF(90, 296, 280, 6));

  struct { int angle; double left; } chunks[] = {{0, 90}, {90, 181}, {180, 272}, {270, 181}};
  for (auto c : chunks) {
    const QRectF r = chunk_rect(c.angle, W);
    EXPECT_NEAR(r.left(), c.left, 0.1) << c.angle;
    EXPECT_DOUBLE_EQ(r.width(), 98);
    EXPECT_DOUBLE_EQ(r.top(), 296);
    EXPECT_DOUBLE_EQ(r.height(), 6);
  }
  EXPECT_NEAR(chunk_rect(180, W).right(), 370, 0.01) << "against the bar's right end";
  EXPECT_LT(chunk_rect(180, W).right(), 370.0) << "the rounded constant keeps it a hair short";
}

// The spinner covers 100 degrees counter-clockwise from `angle` degrees clockwise of 3 o'clock.
TEST(SplashFrame, SpinnerArcTurnsClockwise) {
  for (int angle : {0, 90, 180, 270, 354}) {
    const QImage img = frame(angle, "en");
    const double start = -angle;  // counter-clockwise degrees of the arc's start
    SCOPED_TRACE(angle);
    for (double d : {5.0, 50.0, 95.0}) EXPECT_TRUE(is_red(ring_pixel(img, start + d))) << "inside the arc at +" << d;
    for (double d : {-12.0, 112.0, 230.0}) {
      const QColor track = ring_pixel(img, start + d);
      const QColor card = ring_pixel(img, start + d, R + 10);
      EXPECT_FALSE(is_red(track)) << "outside the arc at +" << d;
      // the faint white track is lighter than the card beside it
      EXPECT_GT(track.green(), card.green() + 10) << "track at +" << d;
    }
  }
}

TEST(SplashFrame, CardShadowAndTransparency) {
  const QImage img = frame(0, "en");
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0) << "untouched pixels stay transparent";
  EXPECT_EQ(img.pixelColor(459, 170).alpha(), 0);
  const QColor top = img.pixelColor(230, 20), bottom = img.pixelColor(230, 320);
  EXPECT_EQ(top.alpha(), 255);
  EXPECT_NEAR(top.red(), 0x1d, 4);
  EXPECT_NEAR(top.blue(), 0x28, 4);
  EXPECT_GT(top.blue(), bottom.blue()) << "the card darkens downward";
  // below the card: the shadow, darker (more opaque) toward the card, cut at the window's edge
  const int near = img.pixelColor(230, 332).alpha(), far = img.pixelColor(230, 338).alpha();
  EXPECT_GT(near, far);
  EXPECT_GT(far, 0);
  EXPECT_LT(near, 100);
}

TEST(SplashFrame, BarChunkSlides) {
  struct { int angle; int red_x, track_x; } cases[] = {{0, 100, 200}, {90, 190, 175}, {180, 360, 260}, {270, 270, 290}};
  for (auto c : cases) {
    const QImage img = frame(c.angle, "en");
    EXPECT_TRUE(is_red(img.pixelColor(c.red_x, 299))) << c.angle;
    const QColor t = img.pixelColor(c.track_x, 299);
    EXPECT_EQ(t, QColor(0x2a, 0x2e, 0x39)) << c.angle;
  }
}

TEST(SplashFrame, PictureByItsTopLeftCorner) {
  testsupport::TempDir dir("splash");
  struct { int w, h; QSize shown; } cases[] = {{240, 240, {120, 120}}, {200, 100, {120, 60}}, {50, 150, {40, 120}}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    QImage src(c.w, c.h, QImage::Format_RGB32);
    src.fill(QColor(0, 200, 0));
    const QString path = QString::fromStdString((dir / "icon.png").string());
    ASSERT_TRUE(src.save(path));
    const QPixmap icon = splash_icon(path);
    ASSERT_EQ(icon.size(), c.shown);
    const QImage img = frame(0, "en", icon);
    const QRect box = ink_box(img, QRect(150, 46, 160, 160), is_green);
    EXPECT_EQ(box, QRect(QPoint(170, 66), c.shown)) << "never centred along the shorter side";
  }
}

TEST(SplashFrame, MissingPictureLeavesTheRestAlone) {
  EXPECT_TRUE(splash_icon("/nonexistent/icon.png").isNull());
  const QImage without = frame(90, "en");
  QPixmap green(120, 120);
  green.fill(QColor(0, 200, 0));
  const QImage with = frame(90, "en", green);
  const QRect icon_area(170, 66, 120, 120);
  int differ = 0;
  for (int y = 0; y < SPLASH_H; ++y)
    for (int x = 0; x < SPLASH_W; ++x)
      if (!icon_area.contains(x, y) && with.pixel(x, y) != without.pixel(x, y)) ++differ;
  EXPECT_EQ(differ, 0);
  EXPECT_FALSE(ink_box(without, icon_area, is_green).isValid());
}

// The texts stay in their rectangles, centred, in both languages; the dots make the message grow.
TEST(SplashFrame, TextsInTheirRectangles) {
  for (const char* lang : {"en", "fa"}) {
    SCOPED_TRACE(lang);
    const QImage img = frame(0, lang);
    const QRect all = ink_box(img, img.rect(), is_light);
    const QRect title = ink_box(img, title_rect(W).toRect(), is_light);
    const QRect wait = ink_box(img, wait_rect(W).toRect(), is_light);
    ASSERT_TRUE(title.isValid());
    ASSERT_TRUE(wait.isValid());
    EXPECT_EQ(all, title.united(wait)) << "no light pixel outside the two text rectangles";
    EXPECT_GT(title.width(), 100);
    EXPECT_GT(wait.width(), title.width() / 2);
    EXPECT_GT(title.height(), 8);
    for (const QRect& r : {title, wait}) EXPECT_NEAR(r.center().x(), CX, 3) << "centred";
    EXPECT_NEAR(title.center().y(), title_rect(W).center().y(), 4);
    EXPECT_NEAR(wait.center().y(), wait_rect(W).center().y(), 4);
    // white title, grey message
    QColor brightest;
    for (int y = title.top(); y <= title.bottom(); ++y)
      for (int x = title.left(); x <= title.right(); ++x)
        if (img.pixelColor(x, y).lightness() > brightest.lightness()) brightest = img.pixelColor(x, y);
    EXPECT_GT(brightest.lightness(), 240);

    const QRect three = ink_box(frame(270, lang), wait_rect(W).toRect(), is_light);
    EXPECT_GT(three.width(), wait.width() + 4) << "three dots after the message";
  }
  const QRect en = ink_box(frame(0, "en"), title_rect(W).toRect(), is_light);
  const QRect fa = ink_box(frame(0, "fa"), title_rect(W).toRect(), is_light);
  EXPECT_NE(en, fa) << "the two languages draw different texts";
}

// The frame as the splash drew it before its still part was kept: every layer drawn afresh,
// in the layers' order. The reference the frames are held to.
void every_layer_afresh(QPainter& p, qreal w, qreal h, int angle, const QPixmap& icon, const QString& lang) {
  p.setRenderHint(QPainter::Antialiasing);

  // 1: the shadow, eight faint layers, largest first, so overlaps darken toward the card.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 10));
  for (int i = 8; i >= 1; --i) p.drawRoundedRect(shadow_rect(i, w, h), 26 + i, 26 + i);

  // 2: the card, its gradient spanning the whole widget height.
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0x1d, 0x20, 0x28));
  g.setColorAt(1, QColor(0x10, 0x12, 0x18));
  p.setPen(QPen(QColor(0x2a, 0x2e, 0x39), 1));
  p.setBrush(g);
  p.drawRoundedRect(card_rect(w, h), 26, 26);

  // 3: the ring track.
  const QRectF ring = ring_box(w);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 25), 5));
  p.drawEllipse(ring);

  // 4: the spinner, 100 degrees, turning clockwise as the angle grows.
  QPen arc(QColor(0xe6, 0x00, 0x23), 5);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  p.drawArc(ring, -angle * 16, 1600);

  // 5: the picture, by its top-left corner.
  if (!icon.isNull()) p.drawPixmap(icon_origin(w), icon);

  // 6: the title.
  QFont title(QStringLiteral("Vazir"), 15);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(0xff, 0xff, 0xff));
  p.drawText(title_rect(w), Qt::AlignCenter, splash_title(lang));

  // 7: the wait message and its dots.
  QFont wait(QStringLiteral("Vazir"), 11);
  wait.setWeight(QFont::Normal);
  p.setFont(wait);
  p.setPen(QColor(0xaa, 0xb0, 0xbf));
  p.drawText(wait_rect(w), Qt::AlignCenter, splash_wait(lang) + QString(wait_dots(angle), QLatin1Char('.')));

  // 8 and 9: the bar's track and its sliding chunk.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2a, 0x2e, 0x39));
  p.drawRoundedRect(bar_rect(w), 3, 3);
  p.setBrush(QColor(0xe6, 0x00, 0x23));
  p.drawRoundedRect(chunk_rect(angle, w), 3, 3);
}

// A w × h frame at pixel ratio dpr over transparency, painted by `paint`.
QImage at_ratio(qreal dpr, const std::function<void(QPainter&)>& paint) {
  QImage img(QSize(qCeil(W * dpr), qCeil(H * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paint(p);
  p.end();
  return img;
}

// How many pixels of b differ from a, with the first one for the message.
int differing(const QImage& a, const QImage& b, QString* first) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
        *first = QString("(%1, %2): %3 against %4").arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
  return n;
}

const int kAngles[] = {0, 6, 42, 84, 90, 96, 174, 180, 234, 270, 300, 354};

// The still part drawn once and the moving parts over it give every frame exactly as drawing
// every layer afresh did, and so does the whole frame drawn at once: each angle, both languages in both text directions, the shipped
// picture, several pixel ratios.
TEST(SplashFrame, FromTheStillPartPixelForPixel) {
  const QPixmap icon = splash_icon(QStringLiteral(BOARDLIFT_SOURCE_DIR "/assets/icon.png"));
  ASSERT_FALSE(icon.isNull());
  for (const char* lang : {"en", "fa"})
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft})
      for (qreal dpr : {1.0, 1.25, 2.0}) {
        const QImage still = splash_still(W, H, dpr, lang, dir);
        for (int angle : kAngles) {
          SCOPED_TRACE(testing::Message() << lang << (dir == Qt::RightToLeft ? " right to left" : "")
                                          << " at ratio " << dpr << ", angle " << angle);
          const QImage fresh = at_ratio(dpr, [&](QPainter& p) {
            p.setLayoutDirection(dir);
            every_layer_afresh(p, W, H, angle, icon, lang);
          });
          const QImage whole = at_ratio(dpr, [&](QPainter& p) {
            p.setLayoutDirection(dir);
            paint_splash(p, W, H, angle, icon, lang);
          });
          const QImage over = at_ratio(dpr, [&](QPainter& p) {
            p.setLayoutDirection(dir);
            paint_splash_over(p, still, W, angle, icon, lang);
          });
          QString first;
          EXPECT_EQ(differing(fresh, over, &first), 0) << "from the still part: " << first.toStdString();
          EXPECT_EQ(differing(fresh, whole, &first), 0) << "the whole frame: " << first.toStdString();
        }
      }
}

// The window itself paints from its still part: what it draws at its angle of the moment is
// the frame drawn afresh.
TEST(SplashWindow, PaintsTheSameFramesAsDrawingAfresh) {
  const QString path = QStringLiteral(BOARDLIFT_SOURCE_DIR "/assets/icon.png");
  const QPixmap icon = splash_icon(path);
  for (const char* lang : {"en", "fa"}) {
    Splash s(lang, path);
    for (int k = 0; k < 4; ++k) {
      const int angle = s.angle();  // no event is handled while it paints
      const QImage got = s.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
      SCOPED_TRACE(testing::Message() << lang << ", angle " << angle);
      const QImage want = at_ratio(s.devicePixelRatioF(), [&](QPainter& p) {
        p.setLayoutDirection(s.layoutDirection());  // as a painter on the window lays text out
        every_layer_afresh(p, W, H, angle, icon, lang);
      });
      QString first;
      EXPECT_EQ(differing(want, got, &first), 0) << first.toStdString();
      QTest::qWait(70);
    }
  }
}

TEST(SplashWindow, FramelessTranslucentCentredAndAnimating) {
  Splash s("en", "/nonexistent/icon.png");
  EXPECT_TRUE(s.windowFlags() & Qt::SplashScreen);
  EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(s.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(s.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(s.size(), QSize(460, 340));
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(s.pos(), avail.center() - s.rect().center());
  EXPECT_FALSE(s.isVisible()) << "the constructor does not show it";
  EXPECT_EQ(s.angle(), 0);

  s.show();
  // a frame or two within 200 ms; a loaded machine may be later
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.angle() > 0 && s.frames() >= 1; }, 5000));
  const int a = s.angle();
  EXPECT_GT(a, 0) << "animating from construction on";
  EXPECT_EQ(a % 6, 0);
  EXPECT_GE(s.frames(), 1);
  s.close();
  const int frozen = s.angle();
  QTest::qWait(100);
  EXPECT_EQ(s.angle(), frozen) << "a closed splash stops animating";
}

TEST(SplashLanguage, LocaleThenTimeZone) {
  struct { const char *locale, *standard, *daylight, *want; } cases[] = {
      {"fa_IR", "", "", "fa"},
      {"FA_af", "", "", "fa"},
      {"fa", "", "", "fa"},
      {"en_US", "Iran Standard Time", "Iran Daylight Time", "fa"},
      {"de_DE", "Central European Standard Time", "Asia/TEHRAN", "fa"},
      {"en_GB", "IRAN", "", "fa"},
      {"en_US", "Pacific Standard Time", "Pacific Daylight Time", "en"},
      {"", "", "", "en"},
      {"C", "UTC", "", "en"},
      {"ar_IQ", "Arabian Standard Time", "", "en"},
      {"en_US", "Ira nian", "Teh ran", "en"},
  };
  for (auto c : cases)
    EXPECT_EQ(splash_language_from(c.locale, c.standard, c.daylight), QString(c.want))
        << c.locale << " / " << c.standard << " / " << c.daylight;
}

TEST(SplashLanguage, FromThisSystemsTimeZone) {
  // Qt reads the locale once per process, but the time zone afresh: TZ is how Linux names it.
#ifdef _WIN32
  GTEST_SKIP() << "Windows names its zone in the registry, not in TZ";
#endif
  if (QLocale::system().name().toLower().startsWith("fa")) GTEST_SKIP() << "a Persian locale decides alone";
  struct { const char *tz, *want; } cases[] = {{"Asia/Tehran", "fa"}, {"Europe/Berlin", "en"}, {"UTC", "en"}};
  for (auto c : cases) {
    testsupport::ScopedEnv env("TZ", c.tz);
    EXPECT_EQ(splash_language(), QString(c.want)) << c.tz;
  }
}

}  // namespace
