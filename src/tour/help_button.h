// The small round "?" button beside a field's caption, and the style rules that draw it.
#pragma once

#include <QString>

#include <functional>

#include <QToolButton>

namespace tour {

// A new parentless 22 × 22 px tool button with the text "?", object name "help" and the
// pointing-hand cursor; each click calls `callback` once.
QToolButton* help_button(std::function<void()> callback);

// The two style rules (normal and hover) of help buttons, for the sheet of the window that
// holds them.
extern const QString HELP_QSS;

}  // namespace tour
