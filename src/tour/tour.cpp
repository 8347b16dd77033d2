#include "tour/tour.h"

#include "spotlight/card.h"
#include "spotlight/spotlight.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QTimer>

#include <algorithm>

namespace tour {

QPoint card_position(const QRect& area, const QRect& hole, int cw, int ch) {
  int x = 0;
  int y = 0;
  if (hole.isNull()) {
    x = area.center().x() - cw / 2;
    y = area.center().y() - ch / 2;
  } else {
    const int below = hole.bottom() + 18;
    if (below + ch <= area.bottom() - 6)
      y = below;
    else
      y = std::max(area.top() + 6, hole.top() - ch - 18);
    x = hole.center().x() - cw / 2;
  }
  // the left limit wins where the area is too narrow for both
  x = std::max(area.left() + 8, std::min(x, area.right() - cw - 8));
  return {x, y};
}

QRect hole_of(const QList<QPointer<QWidget>>& targets) {
  QRect hole;
  for (const QPointer<QWidget>& t : targets) {
    if (!t || !t->isVisible()) continue;
    const QRect r(t->mapToGlobal(QPoint(0, 0)), t->size());
    hole = hole.isNull() ? r : hole.united(r);
  }
  return hole.isNull() ? hole : hole.adjusted(-8, -6, 8, 6);
}

Tour::Tour(QWidget* win_, std::vector<TourStep> steps_, Lookup lookup_, bool rtl, Reveal reveal_)
    : QObject(win_),
      win(win_),
      steps(std::move(steps_)),
      lookup(std::move(lookup_)),
      reveal(std::move(reveal_)),
      spot(new spotlight::Spotlight()),
      card(new spotlight::Card(rtl)),
      timer(new QTimer(this)) {
  timer->setInterval(400);
  connect(timer, &QTimer::timeout, this, &Tour::_place);
  // Qt tells both windows at once when a modal window comes up and blocks them.
  spot->installEventFilter(this);
  card->installEventFilter(this);
}

Tour::~Tour() {
  // Later, not now: the tour may go while a click on one of the card's buttons is still
  // being handled.
  spot->hide();
  card->hide();
  spot->deleteLater();
  card->deleteLater();
}

void Tour::start() {
  alive = true;
  i = 0;
  _show();
  timer->start(400);
}

void Tour::next() {
  if (i + 1 >= static_cast<int>(steps.size())) {
    end(false);
    return;
  }
  ++i;
  _show();
}

void Tour::back() {
  if (i <= 0) return;
  --i;
  _show();
}

void Tour::skip() { end(false); }

void Tour::stop_forever() { end(true); }

void Tour::end(bool never) {
  alive = false;
  timer->stop();
  spot->close();
  card->close();
  const bool result = never || i + 1 >= static_cast<int>(steps.size());
  // nothing of the tour is touched after this: a receiver may let it go
  emit finished(result);
}

void Tour::switch_language(std::vector<TourStep> new_steps, bool rtl) {
  if (new_steps.empty()) return;
  steps = std::move(new_steps);
  i = std::min(i, static_cast<int>(steps.size()) - 1);
  const Qt::LayoutDirection dir = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  if (card->layoutDirection() != dir) {
    // A card keeps the direction it was built with: a new one takes the old one's place.
    spotlight::Card* old = card;
    card = new spotlight::Card(rtl);
    card->installEventFilter(this);
    old->removeEventFilter(this);
    old->hide();
    old->deleteLater();
  }
  if (alive) _show();
}

void Tour::_show() {
  if (steps.empty()) return;
  const int shown = ++_shows;
  const TourStep step = steps[static_cast<size_t>(i)];
  if (reveal) {
    QList<QWidget*> targets;
    for (const QPointer<QWidget>& t : step.targets) targets.append(t.data());
    QPointer<Tour> self(this);
    reveal(targets);
    // let a scroll started by the hook take effect before the targets are measured
    QCoreApplication::processEvents();
    if (!self || !alive) return;
    // A click already queued (the second of a double click on a busy window) ran in that pass
    // and showed another step in full; this one is out of date and must not cover it.
    if (shown != _shows) return;
  }
  const int n = i + 1;
  const int t = static_cast<int>(steps.size());
  const auto text = [this](const char* key) {
    const QString k = QString::fromLatin1(key);
    return lookup ? lookup(k) : k;
  };

  std::vector<spotlight::CardButton> buttons;
  if (i > 0) buttons.push_back({text("tour_back"), [this] { back(); }, false});
  buttons.push_back({text(n == t ? "tour_finish" : "tour_next"), [this] { next(); }, true});
  std::vector<spotlight::CardLink> links;
  links.push_back({text("tour_skip"), [this] { skip(); }});
  if (n < t) links.push_back({text("tour_never"), [this] { stop_forever(); }});

  QString head = text("tour_step");
  head.replace(QStringLiteral("{n}"), QString::number(n));
  head.replace(QStringLiteral("{t}"), QString::number(t));
  head += QStringLiteral(" \u2014 ") + step.title;

  card->set_content(head, step.body, buttons, links);
  _place();
}

bool Tour::other_modal() const {
  const QWidget* m = QApplication::activeModalWidget();
  return m && m->window() != card && m->window() != spot;
}

bool Tour::eventFilter(QObject* o, QEvent* e) {
  // Closed from outside while the run goes on (Alt+F4, the window manager's close): the user
  // wants the tour gone, as its close link does. The tour's own closing comes after `alive`.
  if (e->type() == QEvent::Close && alive) {
    QPointer<Tour> self(this);
    skip();
    // a receiver of `finished` may have let the tour go at once
    return self ? QObject::eventFilter(o, e) : false;
  }
  // A box or dialog opened from a lit control (or by anyone else) must not go under the overlay
  // and the card: they step aside at once, and the first tick after it has closed brings them back.
  if (e->type() == QEvent::WindowBlocked && alive && other_modal()) {
    spot->hide();
    card->hide();
  }
  return QObject::eventFilter(o, e);
}

QRect Tour::_area() const { return QRect(win->mapToGlobal(QPoint(0, 0)), win->size()); }

void Tour::_place() {
  if (!alive || steps.empty()) return;
  if (!win || win->isMinimized() || !win->isVisible() || other_modal()) {
    spot->hide();
    card->hide();
    return;
  }
  const QRect area = _area();
  const QRect hole = hole_of(steps[static_cast<size_t>(i)].targets);
  spot->set_area(area, hole);
  spot->show();

  card->adjustSize();
  const int cw = card->width();
  if (QLayout* l = card->layout(); l && l->hasHeightForWidth())
    card->setFixedHeight(std::max(card->sizeHint().height(), l->totalHeightForWidth(cw)));
  const int ch = card->height();
  card->move(card_position(area, hole, cw, ch));
  card->show();
  card->raise();
}

}  // namespace tour
