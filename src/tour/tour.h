// The guided tour: walks the user through a window one area at a time, dimming its client
// area with a Spotlight whose hole lights the step's widgets, and showing a Card beside the
// hole with the step's text, Back and Next (Finish on the last step), a link that closes the
// tour and, before the last step, a link that switches the tour off for good.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

namespace spotlight {
class Card;
class Spotlight;
}  // namespace spotlight

namespace tour {

// One step: the widgets lit together (entries may be null or go away; they are skipped), the
// title (plain text) and the body (rich text), both already in the user's language.
struct TourStep {
  QList<QPointer<QWidget>> targets;
  QString title;
  QString body;
};

// The caller's text lookup: a key in, its text out, placeholders left unfilled.
using Lookup = std::function<QString(const QString&)>;
// The window's optional reveal hook: brings the step's targets into view (entries may be null).
using Reveal = std::function<void(const QList<QWidget*>&)>;

// The card's top-left corner for a card of cw × ch beside `hole` in `area` (both in screen
// coordinates; a null hole centres the card on the area).
QPoint card_position(const QRect& area, const QRect& hole, int cw, int ch);

// The united screen rectangle of the visible targets, grown by 8 px left and right and 6 px
// top and bottom; a null QRect when no target is visible.
QRect hole_of(const QList<QPointer<QWidget>>& targets);

class Tour : public QObject {
  Q_OBJECT
 public:
  // `win` is the toured window and the tour's Qt parent; `steps` holds at least one step;
  // `lookup` gives the texts of the tour's own keys (tour_back, tour_next, tour_finish,
  // tour_skip, tour_never, tour_step); `rtl` lays the card out right to left; `reveal` is
  // called with the step's targets before each step is shown, when given.
  Tour(QWidget* win, std::vector<TourStep> steps, Lookup lookup, bool rtl = false,
       Reveal reveal = {});
  ~Tour() override;

  void start();
  void next();
  void back();
  void skip();
  void stop_forever();
  // Ends the run: hides overlay and card and emits `finished` (never, or whether the current
  // step is the last). A receiver may delete the tour in its handler only with deleteLater.
  void end(bool never);
  // The window's language has changed: `new_steps` are the same steps in the new language. The
  // card is built again in the new direction and shows the current step anew, every text of it
  // in the new language; the run goes on where it was.
  void switch_language(std::vector<TourStep> new_steps, bool rtl);
  // Whether a modal window other than the tour's own is up: a message box, a file dialog. The
  // overlay and the card stay hidden while there is one.
  bool other_modal() const;

  QWidget* win;
  std::vector<TourStep> steps;
  Lookup lookup;
  Reveal reveal;
  spotlight::Spotlight* spot;
  spotlight::Card* card;
  int i = 0;
  bool alive = false;
  QTimer* timer;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 signals:
  // The run is over; true: the tour must never start by itself again.
  void finished(bool never);

 private:
  void _show();
  void _place();
  QRect _area() const;

  int _shows = 0;  // steps shown so far: tells a step shown meanwhile from this one
};

}  // namespace tour
