// The program folder and the shipped data beside it, known before anything else of the program.
#pragma once

#include <QString>

namespace start {

// The folder of the running executable, absolute with links resolved, in Qt's "/" form; worked
// out on the first call and fixed from then on. The current folder is never used.
const QString& BASE();

// `rel` ("fonts/Vazir.ttf", "assets/icon.ico", …) inside BASE.
QString base_path(const QString& rel);

}  // namespace start
