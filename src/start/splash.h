// The animated splash window shown while the rest of the program loads: a dark rounded card
// with a soft shadow, a spinning red ring round the program picture, the title, a wait message
// with running dots and a sliding bar. It draws everything itself and takes no input.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace start {

// Window size, fixed.
inline constexpr int SPLASH_W = 460;
inline constexpr int SPLASH_H = 340;
// The picture is scaled once to fit inside this square.
inline constexpr int SPLASH_ICON = 120;

// The splash's two texts in its language: "en" gives English, any other value Persian.
QString splash_title(const QString& lang);
QString splash_wait(const QString& lang);

// One animation step: the angle 6 degrees on, wrapped into 0..354.
int next_angle(int angle);
// Full stops after the wait message at this angle: 0 to 3, each count for a quarter turn.
int wait_dots(int angle);

// Geometry of one frame for a widget of w × h (all figures in widget pixels).
QRectF card_rect(qreal w, qreal h);
QRectF shadow_rect(int i, qreal w, qreal h);   // i = 8 (outermost) … 1
QRectF ring_box(qreal w);                      // the box the ring track and the arc are drawn in
QPointF icon_origin(qreal w);                  // top-left corner of the picture, whole pixels
QRectF title_rect(qreal w);
QRectF wait_rect(qreal w);
QRectF bar_rect(qreal w);
QRectF chunk_rect(int angle, qreal w);         // the sliding part of the bar

// Paints the whole frame for `angle` onto p, over a w × h area that is transparent before,
// every layer drawn afresh.
void paint_splash(QPainter& p, qreal w, qreal h, int angle, const QPixmap& icon, const QString& lang);

// The frame's still part for a w × h window at device pixel ratio `dpr`, its text laid out in
// the direction `dir` (a painter's on the window): the shadow, the card, the ring's track, the
// title and the bar's track, over transparency.
QImage splash_still(qreal w, qreal h, qreal dpr, const QString& lang, Qt::LayoutDirection dir);
// The frame for `angle` from its still part: the still picture, then the spinner, the picture,
// the wait message and the bar's chunk. The same pixels as paint_splash, for the cost of one
// copy and the few moving shapes.
void paint_splash_over(QPainter& p, const QImage& still, qreal w, int angle, const QPixmap& icon,
                       const QString& lang);

// The picture as the splash shows it: read from `path` and scaled to fit inside 120 × 120 with
// its proportions kept; empty when the file is missing or unreadable.
QPixmap splash_icon(const QString& path);

class Splash : public QWidget {
  Q_OBJECT
 public:
  // A splash in `lang` showing the picture at `icon_path` (by default assets/icon.png of the
  // program folder). It is centred on the primary screen and animates from now on; the caller
  // shows it.
  explicit Splash(const QString& lang, const QString& icon_path = QString());

  int angle() const { return angle_; }
  const QString& lang() const { return lang_; }
  // Frames painted so far (the first one tells that the splash reached the screen).
  int frames() const { return frames_; }

 signals:
  void first_frame();

 protected:
  void paintEvent(QPaintEvent* e) override;
  // A closed splash is never painted again: its animation stops with it.
  void hideEvent(QHideEvent* e) override;

 private slots:
  void _tick();

 private:
  QString lang_;
  QPixmap icon_;
  QImage still_;  // the frame's still part, drawn at the first paint
  QSize still_size_;  // the window size and text direction it was drawn for
  Qt::LayoutDirection still_dir_ = Qt::LeftToRight;
  int angle_ = 0;
  int frames_ = 0;
  QTimer t_;
};

}  // namespace start
