// The main window's part of this build. Everything is linked in, so loading it means doing, off
// the GUI thread, the one-time work the window would otherwise do on it before its first widget.
#include <QWidget>

#include "app/i18n.h"
#include "app/meta.h"
#include "app/window.h"
#include "browsers/browsers.h"
#include "start/entry.h"

namespace start {

MainPart load_main_part() {
  (void)app::S_keys();     // the translation table, built once and only read afterwards
  (void)app::BASE;         // the program folder and the shipped extension folder in it
  (void)app::EXT_SRC;
  (void)browsers::APP_DIR; // the per-user data folder
  MainPart part;
  part.make_window = [] { return std::unique_ptr<QWidget>(new app::Window()); };
  return part;
}

}  // namespace start
