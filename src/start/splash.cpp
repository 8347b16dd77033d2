#include "start/splash.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QScreen>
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

void paint_splash(QPainter& p, qreal w, qreal h, int angle, const QPixmap& icon, const QString& lang) {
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
  QPainter p(this);
  paint_splash(p, width(), height(), angle_, icon_, lang_);
  p.end();
  if (++frames_ == 1) emit first_frame();
}

}  // namespace start
