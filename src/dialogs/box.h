// The program's modal message box: a white rounded card with a round badge for the kind of
// message, a bold title, a rich-text body and a row of buttons. `ask` shows one and waits.
#pragma once

#include "dialogs/drag_dialog.h"

#include <QString>

#include <vector>

class QKeyEvent;
class QShowEvent;
class QWidget;

namespace dialogs {

// One button of the box: its text and whether it is the red default button.
struct DialogButton {
  QString label;
  bool primary = false;
};

class Box : public DragDialog {
  Q_OBJECT
 public:
  // Builds the box, hidden. `text` is Qt rich text; `kind` selects the badge (KINDS). A link
  // in it opens through open_web_link: http and https addresses only.
  Box(QWidget* parent, const QString& title, const QString& text,
      const std::vector<DialogButton>& buttons, const QString& kind = QStringLiteral("info"),
      bool rtl = false);

  // The index of the button picked, -1 until one is.
  int result_index = -1;

  // Records button `i` as the answer and closes the box (accepted).
  void _pick(int i);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
};

// Shows a modal Box and returns the index of the button clicked, or -1 when the box was
// closed without one (Escape, the window system's close). With a parent the box is sized to
// its contents and centred on the parent's frame. Blocks the caller until the box closes
// (a nested event loop runs meanwhile).
int ask(QWidget* parent, const QString& title, const QString& text,
        const std::vector<DialogButton>& buttons, const QString& kind = QStringLiteral("info"),
        bool rtl = false);

}  // namespace dialogs
