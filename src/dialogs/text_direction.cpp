#include "dialogs/text_direction.h"

#include <QLabel>
#include <QTextDocument>
#include <QTextOption>

namespace dialogs {

void hold_direction(QLabel* label) {
  // A label shows rich text through a document of its own, made when the text is set.
  QTextDocument* doc = label->findChild<QTextDocument*>();
  if (!doc) return;
  QTextOption option = doc->defaultTextOption();
  if (option.textDirection() == label->layoutDirection()) return;
  option.setTextDirection(label->layoutDirection());
  doc->setDefaultTextOption(option);
  label->updateGeometry();
  label->update();
}

}  // namespace dialogs
