// The dimming overlay: a top-level window over one rectangle of the screen, black at alpha
// 190, with one rectangular hole left bright and open to the mouse, and two rounded rings
// (white inside, red outside) pulsing round the hole. It never takes the keyboard focus.
#pragma once

#include <QRect>
#include <QRectF>
#include <QWidget>

class QPaintEvent;
class QTimer;

namespace spotlight {

// How far the rings stand out from the hole at phase `pulse` (0..19): a triangle from 8 px
// down to 3 px at phase 10 and back.
double ring_grow(int pulse);
// The inner (white) ring's outline round `hole` at phase `pulse`; the outer (red) one is this
// grown by a further 5 px on every side.
QRectF inner_ring(const QRect& hole, int pulse);
QRectF outer_ring(const QRect& hole, int pulse);

class Spotlight : public QWidget {
  Q_OBJECT
 public:
  Spotlight();

  // Covers `area` (screen coordinates, logical pixels) and cuts `hole` (screen coordinates;
  // a null QRect for none) out of the window, so clicks there reach the window below.
  // Neither shows nor hides the overlay.
  void set_area(const QRect& area, const QRect& hole);

  // The hole in the overlay's own coordinates; a null QRect when there is none.
  QRect hole;

  // The ring animation's phase, 0..19, advanced every 60 ms.
  int pulse() const { return _pulse; }
  void set_pulse(int pulse);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void _tick();

  int _pulse = 0;
  QTimer* _t;
};

}  // namespace spotlight
