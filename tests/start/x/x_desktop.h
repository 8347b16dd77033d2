// A small view of the X desktop for tests of the real program: the managed windows with their
// titles, types and places, pictures of the screen, and clicks through XTest.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace xtest {

struct XWindow {
  Window id = 0;
  QString title;      // _NET_WM_NAME, else WM_NAME
  std::string type;   // the first _NET_WM_WINDOW_TYPE atom's name, "" when none
  std::string wm_class;
  QRect rect;         // the client area in root coordinates
  bool viewable = false;
  long pid = 0;       // _NET_WM_PID, 0 when none
};

class Desktop {
 public:
  Desktop();  // opens $DISPLAY; throws when it cannot
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Every window the window manager manages, in its list order.
  std::vector<XWindow> windows();
  // The window the window manager calls active, 0 when none.
  Window active();
  // The screen area as a picture.
  QImage grab(const QRect& r);
  // Moves the pointer to the root point and clicks the left button.
  void click(int x, int y);

 private:
  std::string atom_name(Atom a);
  Display* d_ = nullptr;
};

}  // namespace xtest
