// The X11 desktop: window queries through Xlib and the window manager's EWMH hints, input
// through XTest. It speaks the Win32 vocabulary of desktop.h:
// - top-level windows are the window manager's clients (_NET_CLIENT_LIST_STACKING, top first;
//   without a window manager the root's children);
// - the window in front is _NET_ACTIVE_WINDOW; raising, activating and maximising are requests
//   to the window manager (_NET_ACTIVE_WINDOW, _NET_WM_STATE client messages);
// - a window's process is _NET_WM_PID and its image /proc/PID/exe;
// - classes: a browser window of Chrome or Chromium (WM_CLASS "Google-chrome" or "Chromium",
//   "Chromium-browser" and the like, not standing over another window) is "Chrome_WidgetWin_1"; a dialog (transient for another
//   window, or of the dialog type) is "#32770"; anything else reports its WM_CLASS class;
// - a GTK file chooser dialog offers two stand-in controls: its name box ("Edit", id 1152),
//   whose WM_SETTEXT opens the chooser's own location entry (Ctrl+L) and types the text there
//   while the chooser keeps the focus, and its OK button ("Button", id 1), whose BM_CLICK clicks
//   the chooser's accept button after a WM_SETTEXT that typed its whole text (else nothing);
// - there is no page-area child: Chrome draws its page inside its one window;
// - keys: virtual-key codes map to keysyms; a Unicode character (KEYEVENTF_UNICODE) is typed
//   through a spare keycode mapped to its keysym for the time of the SendInput call.
#include "platform/desktop_x11.h"
#include "platform/locale_names.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <locale.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace platform {

namespace {

constexpr unsigned kSetText = 12;   // WM_SETTEXT
constexpr unsigned kClick = 245;    // BM_CLICK
constexpr std::uint32_t kKeyUp = 2, kUnicode = 4;
constexpr std::uint32_t kLeftDown = 2, kLeftUp = 4;
constexpr int kNameBoxId = 1152, kOkId = 1;
// Where a GTK file chooser's accept button lies, from the bottom-right corner of the dialog
// (bottom-left in a right-to-left language: GTK mirrors its dialogs).
constexpr int kAcceptFromRight = 40, kAcceptFromBottom = 27;

// The stand-in controls of a file chooser: the dialog's window id with a tag in bits 32 and up
// (X11 window ids have 29 bits).
constexpr WindowHandle kEditTag = 1ull << 40, kOkTag = 2ull << 40, kTagMask = 0xFFull << 40;

std::u16string to_u16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    int len = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < s.size()) cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F), len = 2;
    else if ((c >> 4) == 14 && i + 2 < s.size())
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F), len = 3;
    else if ((c >> 3) == 30 && i + 3 < s.size())
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F), len = 4;
    i += len;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

int copy_out(const std::u16string& s, char16_t* buf, int size) {
  if (size <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(s.size()), size - 1);
  std::copy(s.begin(), s.begin() + n, buf);
  buf[n] = 0;
  return n;
}

// Errors on our own connection (a window gone between two calls) are no errors; those of any
// other Xlib connection of the process go to the handler that was there before.
Display* g_own_display = nullptr;
XErrorHandler g_previous_handler = nullptr;
int ignore_own_errors(Display* d, XErrorEvent* e) {
  if (d == g_own_display || !g_previous_handler) return 0;
  return g_previous_handler(d, e);
}

// Whether GTK lays the windows of that process out right to left: the language gettext gives
// GTK's texts in, for the environment the process started with, is written right to left (GTK
// mirrors itself in the languages whose translation says so).
bool rtl_process(std::uint32_t pid) {
  std::string env;
  if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/environ").c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) env.append(buf, n);
    std::fclose(f);
  }
  std::map<std::string, std::string> vars;
  for (std::size_t at = 0; at < env.size();) {
    const std::size_t end = std::min(env.find('\0', at), env.size());
    const std::string item = env.substr(at, end - at);
    const std::size_t eq = item.find('=');
    if (eq != std::string::npos) vars[item.substr(0, eq)] = item.substr(eq + 1);
    at = end + 1;
  }
  const std::string lang = gettext_language(
      [&](const char* name) -> std::optional<std::string> {
        if (auto it = vars.find(name); it != vars.end()) return it->second;
        return std::nullopt;
      },
      [](const std::string& name) {
        const locale_t l = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
        if (l) ::freelocale(l);
        return l != static_cast<locale_t>(0);
      },
      [](const std::string& name) {
        return ::access(("/usr/share/locale/" + name + "/LC_MESSAGES/gtk30.mo").c_str(), F_OK) == 0;
      });
  return is_rtl_language(lang.substr(0, lang.find_first_of("_.@")));
}

void pause_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(seconds * 1e6)));
}

class X11Desktop final : public Desktop {
 public:
  explicit X11Desktop(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
    g_own_display = d;
    g_previous_handler = XSetErrorHandler(ignore_own_errors);
    int ev = 0, er = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(d_, &ev, &er, &major, &minor);
  }
  ~X11Desktop() override { XCloseDisplay(d_); }

  std::string kind() const override { return "x11"; }

  std::vector<WindowHandle> enum_windows() override {
    std::vector<WindowHandle> out;
    std::vector<unsigned long> list = cardinals(root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (list.empty() && !wm_running()) {
      Window r = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(d_, root_, &r, &parent, &kids, &n) && kids) {
        list.assign(kids, kids + n);
        XFree(kids);
      }
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(*it);  // top first
    return out;
  }

  std::vector<WindowHandle> enum_child_windows(WindowHandle h) override {
    std::vector<WindowHandle> out;
    if (tagged(h) || !alive(h)) return out;
    if (is_file_chooser(h)) return {h | kEditTag, h | kOkTag};
    descendants(static_cast<Window>(h), out);
    return out;
  }

  bool is_window(WindowHandle h) override { return h && alive(h & ~kTagMask); }

  bool is_window_visible(WindowHandle h) override {
    XWindowAttributes a{};
    if (!h || !XGetWindowAttributes(d_, static_cast<Window>(h & ~kTagMask), &a)) return false;
    // A minimised window counts as shown, as on Windows.
    return a.map_state == IsViewable || is_iconic(h);
  }

  int get_window_text(WindowHandle h, char16_t* buf, int size) override {
    if ((h & kTagMask) == kEditTag) return copy_out(typed_[h], buf, size);
    if ((h & kTagMask) == kOkTag) return copy_out(u"OK", buf, size);
    if (!alive(h)) return 0;
    std::string title = utf8_property(h, "_NET_WM_NAME");
    if (title.empty()) {
      XTextProperty p{};
      if (XGetWMName(d_, static_cast<Window>(h), &p) && p.value) {
        char** list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(d_, &p, &list, &n) >= 0 && n > 0 && list) title = list[0];
        if (list) XFreeStringList(list);
        XFree(p.value);
      }
    }
    return copy_out(to_u16(title), buf, size);
  }

  int get_class_name(WindowHandle h, char16_t* buf, int size) override {
    if ((h & kTagMask) == kEditTag) return copy_out(u"Edit", buf, size);
    if ((h & kTagMask) == kOkTag) return copy_out(u"Button", buf, size);
    if (!alive(h)) return 0;
    if (is_dialog(h)) return copy_out(u"#32770", buf, size);
    const std::string cls = wm_class(h);
    if (is_chrome_class(cls)) return copy_out(u"Chrome_WidgetWin_1", buf, size);
    return copy_out(to_u16(cls), buf, size);
  }

  std::uint32_t get_window_thread_process_id(WindowHandle h, std::uint32_t* pid) override {
    const WindowHandle w = h & ~kTagMask;
    if (!alive(w)) return 0;
    const std::vector<unsigned long> p = cardinals(w, "_NET_WM_PID", XA_CARDINAL);
    const std::uint32_t id = p.empty() ? 0 : static_cast<std::uint32_t>(p[0]);
    if (pid) *pid = id;
    // X11 has no creating thread; the process stands for it (never 0 for a live window).
    return id ? id : 1;
  }

  bool get_window_rect(WindowHandle h, ScreenRect* r) override {
    const Window w = static_cast<Window>(h & ~kTagMask);
    XWindowAttributes a{};
    if (!h || !XGetWindowAttributes(d_, w, &a)) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child);
    // The frame the window manager put round it belongs to the window, as on Windows.
    std::vector<unsigned long> f = cardinals(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (f.size() < 4) f = {0, 0, 0, 0};
    *r = {static_cast<std::int32_t>(x - static_cast<long>(f[0])), static_cast<std::int32_t>(y - static_cast<long>(f[2])),
          static_cast<std::int32_t>(x + a.width + static_cast<long>(f[1])),
          static_cast<std::int32_t>(y + a.height + static_cast<long>(f[3]))};
    return true;
  }

  bool is_zoomed(WindowHandle h) override {
    if (tagged(h) || !alive(h)) return false;
    return has_state(h, "_NET_WM_STATE_MAXIMIZED_VERT") && has_state(h, "_NET_WM_STATE_MAXIMIZED_HORZ");
  }

  bool is_iconic(WindowHandle h) override {
    if (tagged(h) || !alive(h)) return false;
    if (has_state(h, "_NET_WM_STATE_HIDDEN")) return true;
    const std::vector<unsigned long> s = cardinals(h, "WM_STATE", atom("WM_STATE"));
    return !s.empty() && s[0] == IconicState;
  }

  int get_dlg_ctrl_id(WindowHandle h) override {
    if ((h & kTagMask) == kEditTag) return kNameBoxId;
    if ((h & kTagMask) == kOkTag) return kOkId;
    return 0;
  }

  WindowHandle get_dlg_item(WindowHandle dialog, int id) override {
    if (tagged(dialog) || !alive(dialog) || !is_file_chooser(dialog)) return 0;
    if (id == kOkId) return dialog | kOkTag;
    if (id == kNameBoxId) return dialog | kEditTag;
    return 0;
  }

  WindowHandle get_foreground_window() override {
    if (wm_running()) {
      const std::vector<unsigned long> a = cardinals(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
      return a.empty() ? 0 : a[0];
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d_, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
  }

  unsigned get_dpi_for_window(WindowHandle h) override {
    if (!alive(h & ~kTagMask)) return 0;
    // The desktop's font DPI where one is set (Xft.dpi), else the standard 96: Chrome scales its
    // pages by the same setting (the screen's physical size does not count there).
    if (const char* rm = XResourceManagerString(d_)) {
      const char* p = std::strstr(rm, "Xft.dpi:");
      if (p) {
        const int dpi = std::atoi(p + 8);
        if (dpi > 0) return static_cast<unsigned>(dpi);
      }
    }
    return 96;
  }

  ProcessHandle open_process(std::uint32_t pid) override {
    if (pid == 0) return 0;
    return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0 ? pid : 0;
  }

  bool query_full_process_image_name(ProcessHandle p, char16_t* buf, std::uint32_t* size) override {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(p) + "/exe").c_str(), path, sizeof path - 1);
    if (n <= 0) return false;
    const std::u16string image = to_u16(std::string(path, static_cast<std::size_t>(n)));
    if (image.size() + 1 > *size) return false;
    std::copy(image.begin(), image.end(), buf);
    buf[image.size()] = 0;
    *size = static_cast<std::uint32_t>(image.size());
    return true;
  }

  void close_handle(ProcessHandle) override {}
  std::uint32_t get_current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }
  std::uint32_t get_current_thread_id() override { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

  bool show_window(WindowHandle h, int command) override {
    if (tagged(h) || !alive(h)) return false;
    if (command == 3) {  // maximised
      if (is_iconic(h)) activate(h);
      wm_message(h, "_NET_WM_STATE", 1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 2);
      // ShowWindow is done when it returns: wait (briefly) for the window manager
      wait_until([&] { return is_zoomed(h); }, 0.5);
      return true;
    }
    if (command == 9) {  // restored from minimised
      if (is_iconic(h)) {
        XMapWindow(d_, static_cast<Window>(h));
        activate(h);
        wait_until([&] { return !is_iconic(h); }, 0.5);
      }
      return true;
    }
    return false;
  }

  bool bring_window_to_top(WindowHandle h) override {
    if (tagged(h) || !alive(h)) return false;
    XRaiseWindow(d_, static_cast<Window>(h));
    XFlush(d_);
    return true;
  }

  bool set_foreground_window(WindowHandle h) override {
    if (tagged(h) || !alive(h)) return false;
    activate(h);
    return true;
  }

  // X11 shares no input state between threads: nothing to attach.
  bool attach_thread_input(std::uint32_t, std::uint32_t, bool) override { return true; }

  std::intptr_t send_message(WindowHandle h, unsigned msg, std::uintptr_t, std::intptr_t lparam) override {
    if ((h & kTagMask) != kEditTag || msg != kSetText || !lparam) return 0;
    const WindowHandle dialog = h & ~kTagMask;
    if (!alive(dialog)) return 0;
    const std::u16string text(reinterpret_cast<const char16_t*>(lparam));
    ready_.erase(h);
    if (!front(dialog)) return 0;
    // The chooser's own location entry: Ctrl+L opens it, Ctrl+A takes what it holds, the text
    // replaces that. The keys go wherever the focus is: before each burst the dialog must still
    // be in front, and the fill stops where it is not.
    chord({XK_Control_L, XK_l});
    pause_for(0.5);
    if (!in_front(dialog)) return 0;
    chord({XK_Control_L, XK_a});
    pause_for(0.1);
    if (!in_front(dialog) || !type_text(text, dialog)) return 0;
    pause_for(0.3);
    if (!in_front(dialog)) return 0;
    // The entry completes a name as it is typed and selects what it added: Delete drops that.
    chord({XK_Delete});
    pause_for(0.1);
    typed_[h] = text;
    ready_.insert(h);
    return 1;
  }

  bool post_message(WindowHandle h, unsigned msg, std::uintptr_t, std::intptr_t) override {
    if ((h & kTagMask) != kOkTag || msg != kClick) return false;
    const WindowHandle dialog = h & ~kTagMask;
    // Only a name box that took its whole text is confirmed: after a fill that stopped, the
    // chooser's accept button would take whatever folder it shows.
    if (!ready_.count(dialog | kEditTag) || !alive(dialog) || !xtest_) return false;
    ready_.erase(dialog | kEditTag);
    if (!front(dialog)) return false;
    // Enter in the location entry only opens the folder typed there; the chooser's accept button
    // (the last one of its bottom row) takes it. A click there, and the cursor put back.
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d_, static_cast<Window>(dialog), &a)) return false;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d_, static_cast<Window>(dialog), root_, 0, 0, &x, &y, &child);
    ScreenPoint saved{};
    get_cursor_pos(&saved);
    std::uint32_t pid = 0;
    get_window_thread_process_id(dialog, &pid);
    const int accept_x = rtl_process(pid) ? x + kAcceptFromRight : x + a.width - kAcceptFromRight;
    set_cursor_pos(accept_x, y + a.height - kAcceptFromBottom);
    pause_for(0.1);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
    pause_for(0.1);
    set_cursor_pos(saved.x, saved.y);
    return true;
  }

  void keybd_event(std::uint8_t vk, std::uint8_t, std::uint32_t flags, ULONG_PTR) override {
    const KeySym sym = vk_keysym(vk);
    if (!sym || !xtest_) return;
    const KeyCode code = XKeysymToKeycode(d_, sym);
    if (!code) return;
    XTestFakeKeyEvent(d_, code, (flags & kKeyUp) ? False : True, CurrentTime);
    XFlush(d_);
  }

  unsigned send_input(unsigned count, const _INPUT* inputs, int record_size) override {
    if (!xtest_ || record_size != static_cast<int>(sizeof(_INPUT))) return 0;
    // A character the keyboard map has (at its first or, with Shift, second level) is typed
    // with its own key; the others get spare keycodes for the length of the call.
    std::vector<char32_t> unmapped;
    for (unsigned i = 0; i < count; ++i) {
      const _KEYBDINPUT& k = inputs[i].u.ki;
      if (inputs[i].type == 1 && (k.dwFlags & kUnicode) && !(k.dwFlags & kKeyUp)) {
        const char32_t c = code_point(inputs, count, i);
        if (c && !mapped_key(c) && std::find(unmapped.begin(), unmapped.end(), c) == unmapped.end())
          unmapped.push_back(c);
      }
    }
    unsigned sent = 0;
    std::size_t done = 0;
    const KeyCode shift = XKeysymToKeycode(d_, XK_Shift_L);
    // In rounds of as many unmapped characters as there are spare keycodes (one round when
    // every character is on the keyboard).
    do {
      const std::map<char32_t, KeyCode> spare = map_characters(unmapped, done);
      for (unsigned i = 0; i < count; ++i) {
        const _INPUT& in = inputs[i];
        if (in.type != 1) continue;
        const _KEYBDINPUT& k = in.u.ki;
        const Bool press = (k.dwFlags & kKeyUp) ? False : True;
        if (k.dwFlags & kUnicode) {
          const char32_t c = code_point(inputs, count, i);
          if (!c) continue;  // the low half of a pair
          KeyCode code = 0;
          bool shifted = false;
          if (auto key = mapped_key(c)) {
            if (done > 0) continue;  // typed in the first round
            code = key->first;
            shifted = key->second;
          } else {
            auto it = spare.find(c);
            if (it == spare.end()) continue;  // another round's
            code = it->second;
          }
          if (shifted && press && shift) XTestFakeKeyEvent(d_, shift, True, CurrentTime);
          XTestFakeKeyEvent(d_, code, press, CurrentTime);
          if (shifted && !press && shift) XTestFakeKeyEvent(d_, shift, False, CurrentTime);
          ++sent;
        } else if (done == 0) {
          const KeySym sym = vk_keysym(k.wVk);
          const KeyCode code = sym ? XKeysymToKeycode(d_, sym) : 0;
          if (!code) continue;
          XTestFakeKeyEvent(d_, code, press, CurrentTime);
          ++sent;
        }
      }
      XSync(d_, False);
      if (!spare.empty()) {
        pause_for(0.5);  // the clients read the events with the mapping they were typed with
        unmap_characters(spare);
      }
      done += spare.size();
    } while (done < unmapped.size() && !spare_.empty());
    return sent;
  }

  bool get_cursor_pos(ScreenPoint* p) override {
    Window r = 0, c = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d_, root_, &r, &c, &x, &y, &wx, &wy, &mask)) return false;
    *p = {x, y};
    return true;
  }

  bool set_cursor_pos(int x, int y) override {
    if (xtest_) XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    else XWarpPointer(d_, None, root_, 0, 0, 0, 0, x, y);
    XSync(d_, False);
    return true;
  }

  void mouse_event(std::uint32_t flags, std::uint32_t, std::uint32_t, std::uint32_t, ULONG_PTR) override {
    if (!xtest_) return;
    if (flags & kLeftDown) XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    if (flags & kLeftUp) XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
  }

  void sleep(double seconds) override {
    XFlush(d_);
    if (seconds > 0) pause_for(seconds);
  }

  std::vector<std::u16string> chrome_image_names() const override { return {u"/chrome", u"/chromium"}; }

  // Chrome's folder dialog is GTK's file chooser, whose accept button reads "Open".
  FolderDialogAccept folder_dialog_accept() const override { return FolderDialogAccept::open; }

 private:
  static bool tagged(WindowHandle h) { return (h & kTagMask) != 0; }

  bool alive(WindowHandle h) {
    XWindowAttributes a{};
    return h && !tagged(h) && XGetWindowAttributes(d_, static_cast<Window>(h), &a);
  }

  Atom atom(const char* name) { return XInternAtom(d_, name, False); }

  bool wm_running() { return !cardinals(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

  // A property of 32-bit items (windows, cardinals, atoms) as a list.
  std::vector<unsigned long> cardinals(WindowHandle w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, static_cast<Window>(w), atom(name), 0, 1 << 16, False, type, &actual, &format, &n,
                           &after, &data) == Success &&
        data) {
      if (format == 32) {
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + n);
      }
      XFree(data);
    }
    return out;
  }

  std::string utf8_property(WindowHandle w, const char* name) {
    std::string out;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, static_cast<Window>(w), atom(name), 0, 1 << 16, False, atom("UTF8_STRING"), &actual,
                           &format, &n, &after, &data) == Success &&
        data) {
      if (format == 8) out.assign(reinterpret_cast<const char*>(data), n);
      XFree(data);
    }
    return out;
  }

  std::string wm_class(WindowHandle w) {
    XClassHint hint{};
    std::string cls;
    if (XGetClassHint(d_, static_cast<Window>(w), &hint)) {
      if (hint.res_class) cls = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    return cls;
  }

  // The WM_CLASS classes of Chrome's and Chromium's browser windows ("Google-chrome",
  // "Google-chrome-beta", "Chromium", Debian's "Chromium-browser").
  static bool is_chrome_class(std::string cls) {
    for (char& c : cls) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return cls == "chromium" || cls == "chromium-browser" || cls.rfind("google-chrome", 0) == 0;
  }

  bool has_state(WindowHandle w, const char* state) {
    const Atom a = atom(state);
    for (unsigned long s : cardinals(w, "_NET_WM_STATE", XA_ATOM))
      if (s == a) return true;
    return false;
  }

  bool is_dialog(WindowHandle w) {
    Window owner = 0;
    if (XGetTransientForHint(d_, static_cast<Window>(w), &owner) && owner) return true;
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    for (unsigned long t : cardinals(w, "_NET_WM_WINDOW_TYPE", XA_ATOM))
      if (t == dialog) return true;
    return false;
  }

  bool is_file_chooser(WindowHandle w) {
    if (!is_dialog(w)) return false;
    std::string role;
    XTextProperty p{};
    if (XGetTextProperty(d_, static_cast<Window>(w), &p, atom("WM_WINDOW_ROLE")) && p.value) {
      role.assign(reinterpret_cast<const char*>(p.value), p.nitems);
      XFree(p.value);
    }
    return role == "GtkFileChooserDialog";
  }

  void descendants(Window w, std::vector<WindowHandle>& out) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, w, &r, &parent, &kids, &n) || !kids) return;
    std::vector<Window> list(kids, kids + n);
    XFree(kids);
    for (Window k : list) {
      out.push_back(k);
      descendants(k, out);
    }
  }

  void wm_message(WindowHandle w, const char* type, long a0, long a1, long a2, long a3) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(w);
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = a0;
    e.xclient.data.l[1] = a1;
    e.xclient.data.l[2] = a2;
    e.xclient.data.l[3] = a3;
    XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d_);
  }

  // Asks the window manager to activate the window, as a pager would (the request it honours
  // from any program).
  void activate(WindowHandle w) {
    if (wm_running()) {
      wm_message(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0);
    } else {
      XRaiseWindow(d_, static_cast<Window>(w));
      XSetInputFocus(d_, static_cast<Window>(w), RevertToParent, CurrentTime);
      XFlush(d_);
    }
  }

  // Whether the window is in front now, as the keys typed next would find it.
  bool in_front(WindowHandle w) {
    XSync(d_, False);
    return get_foreground_window() == w;
  }

  // Activates the window and waits until it is in front (at most 1 s).
  bool front(WindowHandle w) {
    if (get_foreground_window() == w) return true;
    activate(w);
    return wait_until([&] { return get_foreground_window() == w; }, 1.0);
  }

  template <typename F>
  bool wait_until(F cond, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
    for (;;) {
      XSync(d_, False);
      if (cond()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      pause_for(0.02);
    }
  }

  static KeySym vk_keysym(unsigned vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    switch (vk) {
      case 8: return XK_BackSpace;
      case 9: return XK_Tab;
      case 13: return XK_Return;
      case 16: return XK_Shift_L;
      case 17: return XK_Control_L;
      case 18: return XK_Alt_L;
      case 27: return XK_Escape;
      case 32: return XK_space;
      case 46: return XK_Delete;
      default: return 0;
    }
  }

  // The character of a Unicode record: a UTF-16 unit, or a surrogate pair joined with the
  // next pressed record; 0 for the low half of a pair.
  static char32_t code_point(const _INPUT* in, unsigned count, unsigned i) {
    const char16_t u = in[i].u.ki.wScan;
    if (u >= 0xDC00 && u < 0xE000) return 0;
    if (u >= 0xD800 && u < 0xDC00) {
      for (unsigned j = i + 1; j < count; ++j) {
        const _KEYBDINPUT& k = in[j].u.ki;
        if (!(k.dwFlags & kUnicode)) break;
        if (k.wScan >= 0xDC00 && k.wScan < 0xE000)
          return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (k.wScan - 0xDC00);
      }
      return 0;
    }
    return u;
  }

  // The key of a character on the keyboard map: its keycode, and whether Shift goes with it.
  std::optional<std::pair<KeyCode, bool>> mapped_key(char32_t c) {
    const KeySym sym = char_keysym(c);
    const KeyCode code = XKeysymToKeycode(d_, sym);
    if (!code) return std::nullopt;
    if (XkbKeycodeToKeysym(d_, code, 0, 0) == sym) return std::make_pair(code, false);
    if (XkbKeycodeToKeysym(d_, code, 0, 1) == sym) return std::make_pair(code, true);
    return std::nullopt;
  }

  static KeySym char_keysym(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<KeySym>(c);
    return static_cast<KeySym>(0x01000000 + c);
  }

  // Keycodes with no keysym at all, found once.
  void find_spare() {
    if (spare_found_) return;
    spare_found_ = true;
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d_, &min, &max);
    KeySym* map = XGetKeyboardMapping(d_, static_cast<KeyCode>(min), max - min + 1, &per);
    if (!map) return;
    for (int code = max; code >= min; --code) {
      bool empty = true;
      for (int j = 0; j < per; ++j)
        if (map[(code - min) * per + j] != NoSymbol) empty = false;
      if (empty) spare_.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
  }

  // Maps the characters wanted[from...] onto spare keycodes, as many as there are.
  std::map<char32_t, KeyCode> map_characters(const std::vector<char32_t>& wanted, std::size_t from) {
    std::map<char32_t, KeyCode> out;
    if (from >= wanted.size()) return out;
    find_spare();
    for (std::size_t i = from, s = 0; i < wanted.size() && s < spare_.size(); ++i, ++s) {
      KeySym syms[2] = {char_keysym(wanted[i]), char_keysym(wanted[i])};  // the same with Shift
      XChangeKeyboardMapping(d_, spare_[s], 2, syms, 1);
      out[wanted[i]] = spare_[s];
    }
    XSync(d_, False);
    // Clients refresh their keymap on the mapping notice; a busy one (a browser under load) may
    // take a while, and a key typed before reads the old mapping.
    if (!out.empty()) pause_for(0.5);
    return out;
  }

  void unmap_characters(const std::map<char32_t, KeyCode>& codes) {
    for (const auto& [c, code] : codes) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(d_, code, 2, none, 1);
    }
    XSync(d_, False);
  }

  // Presses the keys in order and releases them in reverse order.
  void chord(std::initializer_list<KeySym> keys) {
    if (!xtest_) return;
    std::vector<KeyCode> codes;
    for (KeySym k : keys) codes.push_back(XKeysymToKeycode(d_, k));
    for (KeyCode c : codes)
      if (c) XTestFakeKeyEvent(d_, c, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
      if (*it) XTestFakeKeyEvent(d_, *it, False, CurrentTime);
    XSync(d_, False);
  }

  // Types text as Unicode key records, the way SendInput gets them, one character at a time:
  // the file chooser's entry completes names as they are typed. Each character goes only while
  // `to` is in front; false when the focus moved and the typing stopped.
  bool type_text(const std::u16string& text, WindowHandle to) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!in_front(to)) return false;
      std::vector<_INPUT> records;
      const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size();
      for (std::size_t j = i; j <= (pair ? i + 1 : i); ++j) {
        _INPUT in{};
        in.type = 1;
        in.u.ki.wScan = text[j];
        in.u.ki.dwFlags = kUnicode;
        records.push_back(in);
      }
      for (std::size_t j = i; j <= (pair ? i + 1 : i); ++j) {
        _INPUT in{};
        in.type = 1;
        in.u.ki.wScan = text[j];
        in.u.ki.dwFlags = kUnicode | kKeyUp;
        records.push_back(in);
      }
      if (pair) ++i;
      send_input(static_cast<unsigned>(records.size()), records.data(), static_cast<int>(sizeof(_INPUT)));
      pause_for(0.01);
    }
    return true;
  }

  Display* d_;
  Window root_;
  bool xtest_ = false;
  bool spare_found_ = false;
  std::vector<KeyCode> spare_;
  std::map<WindowHandle, std::u16string> typed_;  // what each stand-in name box was given
  std::set<WindowHandle> ready_;  // name boxes that took their whole text since their last OK
};

}  // namespace

std::unique_ptr<Desktop> x11_desktop() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  Display* d = XOpenDisplay(name);
  if (!d) return nullptr;
  return std::make_unique<X11Desktop>(d);
}

}  // namespace platform
