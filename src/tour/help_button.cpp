/*
 * Builds help buttons that the style rules select by object name, so the name must stay the same
 * in both.
 */
#include "tour/help_button.h"

#include <QToolButton>

namespace tour {

const QString HELP_QSS = QStringLiteral(
    "QToolButton#help { background: transparent; color: #e60023; border: 1.5px solid #e60023; "
    "border-radius: 11px; font-weight: 700; font-size: 12px; }\n"
    "QToolButton#help:hover { background: #e60023; color: #ffffff; }\n");

QToolButton* help_button(std::function<void()> callback) {
  auto* b = new QToolButton();
  b->setText(QStringLiteral("?"));
  b->setObjectName(QStringLiteral("help"));
  b->setCursor(Qt::PointingHandCursor);
  // Twice the 11px border radius in the rules, which makes the outline a circle.
  b->setFixedSize(22, 22);
  QObject::connect(b, &QToolButton::clicked, b, [callback = std::move(callback)] {
    // Calling an empty std::function throws, so without a callback a click does nothing.
    if (callback) callback();
  });
  return b;
}

}  // namespace tour
