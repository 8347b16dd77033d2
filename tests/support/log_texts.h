// The English texts of the download job's log keys, for the job tests and the command-line tool
// (the program's own translation table belongs to the main window).
#pragma once

#include <QString>

namespace testsupport {

// The key's English text, or the key itself when the table lacks it.
QString english_log_text(const QString& key);

}  // namespace testsupport
