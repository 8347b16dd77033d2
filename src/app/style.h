// The main window's style sheet: its dark look, set once on the window by its constructor.
#pragma once

namespace app {

// The whole sheet, one rule a line; it begins and ends with a line break.
extern const char QSS[];

}  // namespace app
