// Rich text that runs in its widget's direction, whatever letter it begins with.
#pragma once

class QLabel;

namespace dialogs {

// Lays the rich text of the label out in the label's own layout direction. Left alone, Qt takes
// each paragraph's direction from its first strong letter, and an isolate does not hide the
// letters inside it: a Persian text that opens with a path or a Latin name would run left to
// right. Call it after each setText; the label keeps the setting while its text is rich.
void hold_direction(QLabel* label);

}  // namespace dialogs
