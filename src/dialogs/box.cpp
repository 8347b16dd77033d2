/*
 * Builds a modal, frameless message box and turns the user's answer into a number. The constructor
 * lays out a card with badge, title, body and buttons, and ties each button to its index in the
 * caller's list. A click goes through _pick, which stores that index and accepts; Escape rejects
 * and leaves it at -1. ask runs the box in a nested event loop and reads the index once the loop
 * ends.
 */
#include "dialogs/box.h"

#include "dialogs/front.h"
#include "dialogs/kinds.h"
#include "dialogs/text_direction.h"
#include "dialogs/web_link.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dialogs {

Box::Box(QWidget* parent, const QString& title, const QString& text,
         const std::vector<DialogButton>& buttons, const QString& kind, bool rtl)
    : DragDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setModal(true);
  setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  setStyleSheet(STYLE);
  result_index = -1;

  auto* outer = new QVBoxLayout(this);
  // These margins leave room inside the window for the card's shadow, which cannot paint beyond
  // it. The bottom one is 8 larger than the top, 30 against 22, matching the shadow's downward
  // offset of 8.
  outer->setContentsMargins(26, 22, 26, 30);
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("card"));
  outer->addWidget(card);

  auto* shadow = new QGraphicsDropShadowEffect(card);
  shadow->setBlurRadius(40);
  shadow->setOffset(0, 8);
  shadow->setColor(QColor(0, 0, 0, 90));
  card->setGraphicsEffect(shadow);

  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(28, 24, 28, 22);
  lay->setSpacing(14);

  auto* head = new QHBoxLayout();
  head->setSpacing(14);
  const Kind& k = kind_of(kind);
  auto* badge = new QLabel(k.glyph, card);
  badge->setObjectName(QStringLiteral("badge"));
  // The radius of 23 in the style below is half of 46, which makes the square a circle; change
  // them together.
  badge->setFixedSize(46, 46);
  badge->setAlignment(Qt::AlignCenter);
  badge->setStyleSheet(QStringLiteral("background:") + k.bg + QStringLiteral(";color:") + k.fg +
                       QStringLiteral(";border-radius:23px;font-size:24px;font-weight:700;"));
  head->addWidget(badge);
  auto* title_label = new QLabel(title, card);
  title_label->setObjectName(QStringLiteral("title"));
  title_label->setWordWrap(true);
  head->addWidget(title_label, 1);
  lay->addLayout(head);

  auto* body = new QLabel(text, card);
  body->setObjectName(QStringLiteral("body"));
  body->setWordWrap(true);
  // The text is parsed as markup, so a caller must escape any plain text holding < or & before
  // passing it in.
  body->setTextFormat(Qt::RichText);
  body->setTextInteractionFlags(Qt::TextBrowserInteraction);
  // A clicked link opens through the one door that takes web addresses only; the label never
  // hands a link to the desktop itself.
  body->setOpenExternalLinks(false);
  connect(body, &QLabel::linkActivated, this, [](const QString& link) { open_web_link(link); });
  body->setMinimumWidth(400);
  body->setMaximumWidth(460);
  // every paragraph in the box's direction, also one that opens with a path or a number
  hold_direction(body);
  lay->addWidget(body);

  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  // The stretch comes first and pushes the buttons to the trailing edge: right in a left-to-right
  // box, left in a mirrored one.
  row->addStretch(1);
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    auto* b = new QPushButton(buttons[i].label, card);
    b->setCursor(Qt::PointingHandCursor);
    if (buttons[i].primary) {
      b->setObjectName(QStringLiteral("primary"));
      b->setDefault(true);
    }
    // each button answers with its own position in the list
    connect(b, &QPushButton::clicked, this, [this, i] { _pick(i); });
    row->addWidget(b);
  }
  lay->addLayout(row);
}

// The index is stored before accept, so that a handler of the accepted signal already finds it.
void Box::_pick(int i) {
  result_index = i;
  accept();
}

void Box::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    e->accept();
    return;
  }
  DragDialog::keyPressEvent(e);
}

void Box::showEvent(QShowEvent* e) {
  DragDialog::showEvent(e);
  front(this);
}

int ask(QWidget* parent, const QString& title, const QString& text,
        const std::vector<DialogButton>& buttons, const QString& kind, bool rtl) {
  // On the heap and watched: a parent destroyed while the box is open takes the box with it.
  QPointer<Box> box = new Box(parent, title, text, buttons, kind, rtl);
  if (parent) {
    // A box not yet shown has no final size, so it is sized before being centred. With the
    // parent's centre at 800,500 and a box of 500 by 300, whose own centre is 249,149, the corner
    // lands at 551,351.
    box->adjustSize();
    box->move(parent->frameGeometry().center() - box->rect().center());
  }
  box->exec();
  // The pointer is null when the parent was destroyed during exec; the box is gone, so nothing may
  // be read or deleted.
  if (!box) return -1;
  const int picked = box->result_index;
  // Deleted here because a parented box would otherwise live as long as its parent; the index is
  // read beforehand.
  delete box.data();
  return picked;
}

}  // namespace dialogs
