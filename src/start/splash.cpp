#include "start/splash.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QtMath>
#include <cmath>

#include "start/program.h"

namespace start {

namespace {

constexpr qreal RING_CY = 126;
constexpr qreal RING_R = 74;
constexpr int BAR_MARGIN = 90;

}  // namespace

QString splash_title(const QString& lang) {
  return lang == QLatin1String("en") ? QStringLiteral("Olvenstra — Boardlift")
                                     : QStringLiteral("اولونسترا — بوردلیفت");
}

QString splash_wait(const QString& lang) {
  return lang == QLatin1String("en") ? QStringLiteral("Starting the program, please wait")
                                     : QStringLiteral("برنامه در حال باز شدن است، لطفا کمی صبر کنید");
}

int next_angle(int angle) { return (angle + 6) % 360; }

int wait_dots(int angle) { return (angle / 90) % 4; }

QRectF card_rect(qreal w, qreal h) { return {10, 10, w - 20, h - 20}; }

QRectF shadow_rect(int i, qreal w, qreal h) { return {10.0 - i, 14.0 - i, w - 20 + 2 * i, h - 20 + 2 * i}; }

QRectF ring_box(qreal w) { return {w / 2 - RING_R, RING_CY - RING_R, 2 * RING_R, 2 * RING_R}; }

QPointF icon_origin(qreal w) {
  return {std::trunc(w / 2 - SPLASH_ICON / 2), std::trunc(RING_CY - SPLASH_ICON / 2)};
}

QRectF title_rect(qreal w) { return {20, 215, w - 40, 34}; }

QRectF wait_rect(qreal w) { return {20, 252, w - 40, 28}; }

QRectF bar_rect(qreal w) { return {BAR_MARGIN, 296, w - 2 * BAR_MARGIN, 6}; }

QRectF chunk_rect(int angle, qreal w) {
  const QRectF bar = bar_rect(w);
  const qreal cw = bar.width() * 0.35;
  // 3.14159 on purpose: the slide is defined with this constant, not full-precision pi.
  const qreal x = bar.left() + (bar.width() - cw) * (0.5 - 0.5 * std::cos(angle / 360.0 * 2 * 3.14159));
  return {x, bar.top(), cw, bar.height()};
}

namespace {

// The layers of a frame, each setting the pen, brush and font it draws with.

// 1: the shadow, eight faint layers, largest first, so overlaps darken toward the card.
void draw_shadow(QPainter& p, qreal w, qreal h) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 10));
  for (int i = 8; i >= 1; --i) p.drawRoundedRect(shadow_rect(i, w, h), 26 + i, 26 + i);
}

// 2: the card, its gradient spanning the whole widget height.
void draw_card(QPainter& p, qreal w, qreal h) {
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0x1d, 0x20, 0x28));
  g.setColorAt(1, QColor(0x10, 0x12, 0x18));
  p.setPen(QPen(QColor(0x2a, 0x2e, 0x39), 1));
  p.setBrush(g);
  p.drawRoundedRect(card_rect(w, h), 26, 26);
}

// 3: the ring track.
void draw_track(QPainter& p, qreal w) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 25), 5));
  p.drawEllipse(ring_box(w));
}

// 4: the spinner, 100 degrees, turning clockwise as the angle grows.
void draw_spinner(QPainter& p, qreal w, int angle) {
  QPen arc(QColor(0xe6, 0x00, 0x23), 5);
  arc.setCapStyle(Qt::RoundCap);
  p.setBrush(Qt::NoBrush);
  p.setPen(arc);
  p.drawArc(ring_box(w), -angle * 16, 1600);
}

// 5: the picture, by its top-left corner.
void draw_picture(QPainter& p, qreal w, const QPixmap& icon) {
  if (!icon.isNull()) p.drawPixmap(icon_origin(w), icon);
}

// 6: the title.
void draw_title(QPainter& p, qreal w, const QString& lang) {
  QFont title(QStringLiteral("Vazir"), 15);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(0xff, 0xff, 0xff));
  p.drawText(title_rect(w), Qt::AlignCenter, splash_title(lang));
}

// 7: the wait message and its dots.
void draw_wait(QPainter& p, qreal w, int angle, const QString& lang) {
  QFont wait(QStringLiteral("Vazir"), 11);
  wait.setWeight(QFont::Normal);
  p.setFont(wait);
  p.setPen(QColor(0xaa, 0xb0, 0xbf));
  p.drawText(wait_rect(w), Qt::AlignCenter, splash_wait(lang) + QString(wait_dots(angle), QLatin1Char('.')));
}

// 8: the bar's track.
void draw_bar(QPainter& p, qreal w) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2a, 0x2e, 0x39));
  p.drawRoundedRect(bar_rect(w), 3, 3);
}

// 9: the bar's sliding chunk.
void draw_chunk(QPainter& p, qreal w, int angle) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe6, 0x00, 0x23));
  p.drawRoundedRect(chunk_rect(angle, w), 3, 3);
}

}  // namespace

void paint_splash(QPainter& p, qreal w, qreal h, int angle, const QPixmap& icon, const QString& lang) {
  p.setRenderHint(QPainter::Antialiasing);
  draw_shadow(p, w, h);
  draw_card(p, w, h);
  draw_track(p, w);
  draw_spinner(p, w, angle);
  draw_picture(p, w, icon);
  draw_title(p, w, lang);
  draw_wait(p, w, angle, lang);
  draw_bar(p, w);
  draw_chunk(p, w, angle);
}

// The still layers are those that either lie under everything that moves (shadow, card, track,
// bar) or share no pixel with anything drawn after them that moves (the title lies between the
// ring and the wait message): drawn first, they leave every pixel as the layer order leaves it.
// The picture is drawn over the spinner, so it stays in the frame.
QImage splash_still(qreal w, qreal h, qreal dpr, const QString& lang, Qt::LayoutDirection dir) {
  QImage img(QSize(qCeil(w * dpr), qCeil(h * dpr)), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setLayoutDirection(dir);
  p.setRenderHint(QPainter::Antialiasing);
  draw_shadow(p, w, h);
  draw_card(p, w, h);
  draw_track(p, w);
  draw_title(p, w, lang);
  draw_bar(p, w);
  return img;
}

void paint_splash_over(QPainter& p, const QImage& still, qreal w, int angle, const QPixmap& icon,
                       const QString& lang) {
  p.drawImage(QPointF(0, 0), still);
  p.setRenderHint(QPainter::Antialiasing);
  draw_spinner(p, w, angle);
  draw_picture(p, w, icon);
  draw_wait(p, w, angle, lang);
  draw_chunk(p, w, angle);
}

QPixmap splash_icon(const QString& path) {
  QPixmap pm(path);
  if (pm.isNull()) return {};
  return pm.scaled(SPLASH_ICON, SPLASH_ICON, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Splash::Splash(const QString& lang, const QString& icon_path)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      lang_(lang),
      t_(this) {
  setAttribute(Qt::WA_TranslucentBackground);
  resize(SPLASH_W, SPLASH_H);
  icon_ = splash_icon(icon_path.isEmpty() ? base_path(QStringLiteral("assets/icon.png")) : icon_path);
  connect(&t_, &QTimer::timeout, this, &Splash::_tick);
  t_.start(16);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void Splash::_tick() {
  angle_ = next_angle(angle_);
  update();
}

void Splash::hideEvent(QHideEvent* e) {
  t_.stop();
  QWidget::hideEvent(e);
}

void Splash::paintEvent(QPaintEvent*) {
  // What does not move is drawn once, at the screen's pixel ratio and in the direction the
  // window's painter lays text out in (again should either change).
  const qreal dpr = devicePixelRatioF();
  if (still_.isNull() || still_.devicePixelRatio() != dpr || still_size_ != size() ||
      still_dir_ != layoutDirection()) {
    still_ = splash_still(width(), height(), dpr, lang_, layoutDirection());
    still_size_ = size();
    still_dir_ = layoutDirection();
  }
  QPainter p(this);
  paint_splash_over(p, still_, width(), angle_, icon_, lang_);
  p.end();
  if (++frames_ == 1) emit first_frame();
}

}  // namespace start
