/*
 * Moves the window with the mouse: a left press stores the grab offset, moves keep it constant,
 * and any button's release ends the drag.
 */
#include "dialogs/drag_dialog.h"

#include <QMouseEvent>

namespace dialogs {

void DragDialog::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    _drag = e->globalPosition().toPoint() - frameGeometry().topLeft();
    e->accept();
    return;
  }
  QDialog::mousePressEvent(e);
}

void DragDialog::mouseMoveEvent(QMouseEvent* e) {
  if (_drag && (e->buttons() & Qt::LeftButton)) {
    // Grabbed at offset 10,5, a cursor at 300,200 puts the corner at 290,195.
    move(e->globalPosition().toPoint() - *_drag);
    e->accept();
    return;
  }
  QDialog::mouseMoveEvent(e);
}

void DragDialog::mouseReleaseEvent(QMouseEvent* e) {
  _drag.reset();
  QDialog::mouseReleaseEvent(e);
}

}  // namespace dialogs
