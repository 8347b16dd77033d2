// A frameless dialog that follows the mouse when it is dragged by any part that leaves the
// press to it (its background, its labels).
#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QMouseEvent;

namespace dialogs {

class DragDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Offset of the press point from the frame's top-left corner while a left-button drag runs.
  std::optional<QPoint> _drag;
};

}  // namespace dialogs
