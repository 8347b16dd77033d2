#include "spotlight/card.h"

#include "dialogs/text_direction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace spotlight {

const QString CARD_QSS = QStringLiteral(
    "#wizbox{background:#ffffff;border:3px solid #e60023;border-radius:16px;}"
    "QLabel{color:#000000;background:transparent;}"
    "QPushButton{background:#e8eaee;color:#000000;border:none;border-radius:9px;"
    "padding:9px 16px;font-size:14px;}"
    "QPushButton:hover{background:#d5d8de;}"
    "QPushButton#go{background:#e60023;color:#ffffff;font-weight:700;}"
    "QPushButton#go:hover{background:#ff1a3c;}");

const QString LINK_QSS = QStringLiteral(
    "QPushButton{background:transparent;color:#555;font-size:12px;padding:4px 8px;"
    "text-decoration:underline;}QPushButton:hover{color:#e60023;}");

namespace {

// Takes every button out of `row` at once and leaves its deletion to the event loop, so a
// button whose own click is still being handled survives until that handling is over.
void retire(QHBoxLayout* row, std::vector<QPushButton*>& list) {
  for (QPushButton* b : list) {
    row->removeWidget(b);
    b->hide();
    b->setParent(nullptr);
    b->deleteLater();
  }
  list.clear();
}

}  // namespace

Card::Card(bool rtl) : QWidget(nullptr) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  setFixedWidth(440);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  box = new QWidget(this);
  box->setObjectName(QStringLiteral("wizbox"));
  box->setAttribute(Qt::WA_StyledBackground, true);
  box->setStyleSheet(CARD_QSS);
  outer->addWidget(box);

  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(20, 16, 20, 16);
  lay->setSpacing(10);
  title = new QLabel(box);
  title->setStyleSheet(QStringLiteral("font-size:13px;font-weight:700;color:#e60023;"));
  lay->addWidget(title);
  body = new QLabel(box);
  body->setWordWrap(true);
  body->setTextFormat(Qt::RichText);
  body->setStyleSheet(QStringLiteral("font-size:16px;"));
  // The body is always as wide as the box inside its margins. Saying so lets its size hint wrap
  // the text at that width; left free, a label guesses a narrow, tall shape for rich text, and the
  // card would be sized for that shape and show wide empty bands round the text.
  body->setMinimumWidth(440 - 2 * 20);
  lay->addWidget(body);
  row = new QHBoxLayout();
  lay->addLayout(row);
  row2 = new QHBoxLayout();
  lay->addLayout(row2);
  // Marked shown now, so the layout counts them (and sizes the card) before its first show.
  box->show();
  title->show();
  body->show();
}

void Card::set_content(const QString& title_text, const QString& body_text,
                       const std::vector<CardButton>& new_buttons,
                       const std::vector<CardLink>& extra) {
  // The lists may belong to a caller that this very call replaces; work from copies.
  const std::vector<CardButton> main_list = new_buttons;
  const std::vector<CardLink> link_list = extra;

  title->setText(title_text);
  body->setText(body_text);
  // every paragraph in the card's direction, also one that opens with a path or a name
  dialogs::hold_direction(body);

  retire(row2, extra_buttons);
  for (const CardLink& l : link_list) {
    auto* b = new QPushButton(l.text, box);
    b->setStyleSheet(LINK_QSS);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [action = l.action] {
      if (action) action();
    });
    row2->addWidget(b);
    b->show();  // at once, not when the event loop next runs
    extra_buttons.push_back(b);
  }

  retire(row, buttons);
  for (const CardButton& c : main_list) {
    auto* b = new QPushButton(c.text, box);
    if (c.primary) b->setObjectName(QStringLiteral("go"));
    connect(b, &QPushButton::clicked, this, [action = c.action] {
      if (action) action();
    });
    row->addWidget(b);
    b->show();
    buttons.push_back(b);
  }

  // While the card is hidden no layout request travels up from the box: pass the change on
  // by hand, so the size fits the new content at once.
  box->updateGeometry();
  layout()->invalidate();
  adjustSize();
}

}  // namespace spotlight
