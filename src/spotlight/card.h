// The instruction card: a small white popup with a red title line, a rich-text body, a row of
// main buttons and a row of small link-like buttons. Its users refill it at every step.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace spotlight {

// One main button of the card: caption, what a click does, and whether it is the red one.
struct CardButton {
  QString text;
  std::function<void()> action;
  bool primary = false;
};

// One small link button of the card's second row.
struct CardLink {
  QString text;
  std::function<void()> action;
};

class Card : public QWidget {
  Q_OBJECT
 public:
  // Builds the card (440 px wide, hidden, empty), right to left when `rtl` is true.
  explicit Card(bool rtl = false);

  // Replaces the title, the rich-text body and both rows of buttons, then fits the height to
  // the new content. Safe to call from inside the action of one of the card's own buttons:
  // the old buttons leave at once and are deleted once control is back in the event loop.
  void set_content(const QString& title, const QString& body,
                   const std::vector<CardButton>& buttons,
                   const std::vector<CardLink>& extra = {});

  QWidget* box;        // the white rounded box, object name "wizbox"
  QLabel* title;
  QLabel* body;
  QHBoxLayout* row;    // main buttons
  QHBoxLayout* row2;   // link buttons
  std::vector<QPushButton*> buttons;        // now in `row`, in order
  std::vector<QPushButton*> extra_buttons;  // now in `row2`, in order
};

// The card's style sheet, set on its box.
extern const QString CARD_QSS;
// The style sheet of each link button.
extern const QString LINK_QSS;

}  // namespace spotlight
