/*
 * Paints the dimmed window and its rings from two pieces of state, the hole and the phase.
 * set_area stores the hole in window coordinates and shapes the window's mask to match; the timer
 * and set_pulse move the phase. Each change only requests a repaint, and paintEvent draws from the
 * current values.
 */
#include "spotlight/spotlight.h"

#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cstdlib>

namespace spotlight {

// Phase 0 gives 3 + 10 * 0.5 = 8 and phase 19 gives 7.5, so the wrap back to 0 shows no jump.
double ring_grow(int pulse) { return 3.0 + std::abs(10 - pulse) * 0.5; }

QRectF inner_ring(const QRect& hole, int pulse) {
  const double g = ring_grow(pulse);
  return QRectF(hole).adjusted(-g, -g, g, g);
}

QRectF outer_ring(const QRect& hole, int pulse) {
  return inner_ring(hole, pulse).adjusted(-5, -5, 5, 5);
}

Spotlight::Spotlight() : QWidget(nullptr) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  hole = QRect();
  _pulse = 0;
  _t = new QTimer(this);
  connect(_t, &QTimer::timeout, this, &Spotlight::_tick);
  _t->start(60);
}

void Spotlight::set_area(const QRect& area, const QRect& hole_on_screen) {
  setGeometry(area);
  if (hole_on_screen.isNull())
    hole = QRect();
  else
    hole = QRect(hole_on_screen.x() - area.x(), hole_on_screen.y() - area.y(),
                 hole_on_screen.width(), hole_on_screen.height());
  const QRegion full(0, 0, area.width(), area.height());
  // The mask is the window's shape, for input as for drawing: outside it clicks fall through.
  setMask(hole.isNull() ? full : full.subtracted(QRegion(hole)));
  update();
}

void Spotlight::set_pulse(int pulse) {
  // The remainder of a negative number is negative in C++: -3 stays -3, then adding 20 gives 17.
  _pulse = ((pulse % 20) + 20) % 20;
  update();
}

void Spotlight::_tick() {
  _pulse = (_pulse + 1) % 20;
  update();
}

void Spotlight::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), QColor(0, 0, 0, 190));
  if (hole.isNull()) return;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 240), 3));
  // Even at the smallest growth, 3, the pen reaches only 1.5 inwards, so the masked hole cuts
  // nothing off the ring.
  p.drawRoundedRect(inner_ring(hole, _pulse), 12, 12);
  p.setPen(QPen(QColor(230, 0, 35, 230), 3));
  p.drawRoundedRect(outer_ring(hole, _pulse), 15, 15);
}

}  // namespace spotlight
