/*
 * Reads the window list and the active window from properties on the root window, then asks each
 * listed window for its own properties and geometry. The calls share one connection, opened by the
 * constructor and closed by the destructor. A window may vanish between two requests, so X errors
 * are swallowed and a failed request shows as an empty or missing result.
 */
#include "x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <stdexcept>

namespace xtest {

namespace {

// A window property as a list of 32-bit items (longs, as Xlib hands them back).
std::vector<unsigned long> prop_list(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // The limit of 4096 counts 32-bit units, so at most 16 KiB are read. A missing property, or one
  // of another type, gives an empty list.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

std::string prop_text(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      data && format == 8)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may go while we look at it

}  // namespace

Desktop::Desktop() {
  d_ = XOpenDisplay(nullptr);
  if (!d_) throw std::runtime_error("cannot open the X display");
  // Xlib's default handler would end the process on an error such as BadWindow. The handler is
  // process-wide, not tied to d_.
  XSetErrorHandler(ignore_errors);
}

Desktop::~Desktop() {
  if (d_) XCloseDisplay(d_);
}

std::string Desktop::atom_name(Atom a) {
  char* n = XGetAtomName(d_, a);
  std::string s = n ? n : "";
  if (n) XFree(n);
  return s;
}

std::vector<XWindow> Desktop::windows() {
  std::vector<XWindow> out;
  const Window root = DefaultRootWindow(d_);
  for (unsigned long id : prop_list(d_, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    XWindow w;
    w.id = id;
    const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
    std::string t = prop_text(d_, id, "_NET_WM_NAME", utf8);
    if (t.empty()) t = prop_text(d_, id, "WM_NAME", XA_STRING);
    w.title = QString::fromUtf8(t.data(), static_cast<int>(t.size()));
    const auto types = prop_list(d_, id, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (!types.empty()) w.type = atom_name(types[0]);
    // WM_CLASS holds two nul-ended strings, instance then class; c_str() stops at the first nul,
    // so "xterm", "XTerm" gives "xterm".
    w.wm_class = prop_text(d_, id, "WM_CLASS", XA_STRING).c_str();  // the instance name
    if (const auto pid = prop_list(d_, id, "_NET_WM_PID", XA_CARDINAL); !pid.empty()) w.pid = static_cast<long>(pid[0]);
    XWindowAttributes a{};
    // A window that went after the list was read is left out.
    if (!XGetWindowAttributes(d_, id, &a)) continue;
    w.viewable = a.map_state == IsViewable;
    int x = 0, y = 0;
    Window child = 0;
    // a.x and a.y count from the parent, which may be the window manager's frame, so the window's
    // own origin is translated to the root instead.
    XTranslateCoordinates(d_, id, root, 0, 0, &x, &y, &child);
    w.rect = QRect(x, y, a.width, a.height);
    out.push_back(w);
  }
  return out;
}

Window Desktop::active() {
  const auto a = prop_list(d_, DefaultRootWindow(d_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return a.empty() ? 0 : a[0];
}

QImage Desktop::grab(const QRect& r) {
  XImage* xi = XGetImage(d_, DefaultRootWindow(d_), r.x(), r.y(), static_cast<unsigned>(r.width()),
                         static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
  if (!xi) return {};
  QImage img(r.width(), r.height(), QImage::Format_RGB32);
  // The low 24 bits are kept and full alpha is set above them: 0x123456 becomes 0xff123456.
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) img.setPixel(x, y, 0xff000000u | (XGetPixel(xi, x, y) & 0xffffffu));
  XDestroyImage(xi);
  return img;
}

void Desktop::click(int x, int y) {
  XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
  XSync(d_, False);
  usleep(100 * 1000);  // the pointer has entered the target before the press, as a hand's would
  XTestFakeButtonEvent(d_, 1, True, CurrentTime);
  // The last argument holds the release back by 50 ms.
  XTestFakeButtonEvent(d_, 1, False, 50);
  XSync(d_, False);
}

}  // namespace xtest
