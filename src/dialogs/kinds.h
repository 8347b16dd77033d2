// The message box's look: the badge of each kind of message and the box's style sheet.
#pragma once

#include <QString>

#include <map>

namespace dialogs {

// One kind of message: the glyph in its round badge, the glyph's colour and the badge's fill.
struct Kind {
  QString glyph;
  QString fg;
  QString bg;
};

// "info", "ask", "warn", "error" and "ok"; any other kind is drawn as "info" (see kind_of).
extern const std::map<QString, Kind> KINDS;

// The row of KINDS for `kind`, or the row of "info" when the table lacks it.
const Kind& kind_of(const QString& kind);

// The box's style sheet: nine rules, one per line, with a line break before the first and
// after the last.
extern const QString STYLE;

}  // namespace dialogs
