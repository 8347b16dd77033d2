// Window automation over the desktop interface (see winutil.h).
#include "winutil/winutil.h"

#include <cmath>
#include <cstring>

namespace winutil {

namespace {

platform::Desktop* g_desktop = nullptr;

// Text of a zero-filled buffer up to its first zero unit.
std::u16string up_to_zero(const char16_t* buf, std::size_t size) {
  std::size_t n = 0;
  while (n < size && buf[n] != 0) ++n;
  return std::u16string(buf, n);
}

// The image test: the expected name occurs in the lower-cased executable path. The default
// name stands for this desktop's names of Chrome's executables.
bool image_matches(std::uint32_t pid, std::u16string_view exe_name) {
  const std::u16string image = _image(pid);
  if (exe_name == u"chrome.exe") {
    for (const std::u16string& name : desktop().chrome_image_names())
      if (image.find(name) != std::u16string::npos) return true;
    return false;
  }
  return image.find(exe_name) != std::u16string::npos;
}

long long area(const ScreenRect& r) {
  return (static_cast<long long>(r.right) - r.left) * (static_cast<long long>(r.bottom) - r.top);
}

}  // namespace

platform::Desktop& desktop() { return g_desktop ? *g_desktop : platform::system_desktop(); }

void use_desktop(platform::Desktop* d) { g_desktop = d; }

bool User32::IsWindow(Hwnd h) const { return h != 0 && desktop().is_window(h); }
Hwnd User32::GetForegroundWindow() const { return desktop().get_foreground_window(); }
unsigned User32::GetDpiForWindow(Hwnd h) const { return desktop().get_dpi_for_window(h); }
std::uint32_t Kernel32::GetCurrentProcessId() const { return desktop().get_current_process_id(); }
std::uint32_t Kernel32::GetCurrentThreadId() const { return desktop().get_current_thread_id(); }

void pause(double seconds) { desktop().sleep(seconds); }

// --- identity ---

std::u16string _text(Hwnd h) {
  char16_t buf[512] = {};
  desktop().get_window_text(h, buf, 512);
  return up_to_zero(buf, 512);
}

std::u16string _cls(Hwnd h) {
  char16_t buf[256] = {};
  desktop().get_class_name(h, buf, 256);
  return up_to_zero(buf, 256);
}

std::uint32_t _pid(Hwnd h) {
  std::uint32_t pid = 0;
  desktop().get_window_thread_process_id(h, &pid);
  return pid;
}

std::u16string _image(std::uint32_t pid) {
  platform::Desktop& d = desktop();
  const platform::ProcessHandle process = d.open_process(pid);
  if (process == 0) return {};
  // Closes the handle on every way out of the read.
  struct Closer {
    platform::Desktop& d;
    platform::ProcessHandle p;
    ~Closer() { d.close_handle(p); }
  } closer{d, process};
  std::u16string buf(520, u'\0');
  std::uint32_t size = 520;
  d.query_full_process_image_name(process, buf.data(), &size);
  return platform::unicode_lower(up_to_zero(buf.data(), buf.size()));
}

void make_dpi_aware() { desktop().make_dpi_aware(); }

// --- enumeration and Chrome's windows ---

std::vector<Hwnd> top_windows() {
  std::vector<Hwnd> out;
  platform::Desktop& d = desktop();
  for (Hwnd h : d.enum_windows())
    if (d.is_window_visible(h)) out.push_back(h);
  return out;
}

std::vector<Hwnd> children(Hwnd hwnd) { return desktop().enum_child_windows(hwnd); }

ScreenRect rect(Hwnd hwnd) {
  ScreenRect r{};
  desktop().get_window_rect(hwnd, &r);
  return r;
}

std::optional<ScreenRect> page_rect(Hwnd hwnd) {
  std::optional<ScreenRect> best;
  for (Hwnd c : children(hwnd)) {
    if (_cls(c) != kChromePageClass) continue;
    const ScreenRect r = rect(c);
    if (!best || area(r) > area(*best)) best = r;
  }
  return best;
}

Hwnd find_chrome_dialog(std::u16string_view exe_name) {
  for (Hwnd h : top_windows()) {
    if (_cls(h) != kDialogClass) continue;
    if (image_matches(_pid(h), exe_name)) return h;
  }
  return 0;
}

Hwnd find_chrome_window(std::u16string_view title_part, std::u16string_view exe_name) {
  const std::u16string part = platform::unicode_lower(title_part);
  for (Hwnd h : top_windows()) {
    if (_cls(h) != kChromeMainClass) continue;
    if (platform::unicode_lower(_text(h)).find(part) == std::u16string::npos) continue;
    if (image_matches(_pid(h), exe_name)) return h;
  }
  return 0;
}

Hwnd foreground_chrome() {
  const Hwnd fg = desktop().get_foreground_window();
  if (fg == 0 || _cls(fg) != kChromeMainClass) return 0;
  return image_matches(_pid(fg), u"chrome.exe") ? fg : 0;
}

bool foreground_is_ours_or_chrome() {
  const Hwnd fg = desktop().get_foreground_window();
  if (fg == 0) return false;
  const std::uint32_t pid = _pid(fg);
  if (pid == own_pid()) return true;
  return image_matches(pid, u"chrome.exe");
}

bool is_maximized(Hwnd hwnd) { return desktop().is_zoomed(hwnd); }

std::uint32_t own_pid() { return desktop().get_current_process_id(); }

// --- focus, input and the folder dialog ---

void maximize(Hwnd hwnd) { desktop().show_window(hwnd, SW_SHOWMAXIMIZED); }

bool bring_to_front(Hwnd hwnd, int tries) {
  platform::Desktop& d = desktop();
  for (int i = 0; i < tries; ++i) {
    try {
      if (d.is_iconic(hwnd)) d.show_window(hwnd, SW_RESTORE);
      const Hwnd fg = d.get_foreground_window();
      if (fg == hwnd) return true;
      // An Alt tap lets this process take the foreground where Windows would refuse it.
      d.keybd_event(VK_MENU, 0, 0, 0);
      d.keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
      const std::uint32_t cur = d.get_current_thread_id();
      const std::uint32_t fg_thread = fg ? d.get_window_thread_process_id(fg, nullptr) : 0;
      const bool attach = fg_thread != 0 && fg_thread != cur;
      if (attach) d.attach_thread_input(cur, fg_thread, true);
      d.bring_window_to_top(hwnd);
      d.set_foreground_window(hwnd);
      if (attach) d.attach_thread_input(cur, fg_thread, false);
    } catch (...) {
      // a failed try only ends its own steps
    }
    d.sleep(0.25);
    if (d.get_foreground_window() == hwnd) return true;
  }
  return d.get_foreground_window() == hwnd;
}

_INPUT _key(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
  _INPUT in;
  std::memset(&in, 0, sizeof in);
  in.type = INPUT_KEYBOARD;
  in.u.ki.wVk = vk;
  in.u.ki.wScan = scan;
  in.u.ki.dwFlags = flags;
  in.u.ki.time = 0;
  in.u.ki.dwExtraInfo = 0;
  return in;
}

void _send(const std::vector<_INPUT>& inputs) {
  desktop().send_input(static_cast<unsigned>(inputs.size()), inputs.data(), static_cast<int>(sizeof(_INPUT)));
}

bool has_address_bar(Hwnd hwnd) {
  const std::u16string title = _text(hwnd);
  if (title == u"DevTools" || title.starts_with(u"DevTools - ")) return false;
  return desktop().app_user_model_id(hwnd).find(u"_crx_") == std::u16string::npos;
}

bool type_url_in_foreground_chrome(std::u16string_view url) {
  const Hwnd fg = foreground_chrome();
  if (fg == 0 || !has_address_bar(fg)) return false;
  _send({_key(VK_CONTROL, 0, 0), _key(VK_L, 0, 0), _key(VK_L, 0, KEYEVENTF_KEYUP),
         _key(VK_CONTROL, 0, KEYEVENTF_KEYUP)});
  pause(0.35);
  // Each UTF-16 unit goes as its own code (a character above U+FFFF as its two surrogates,
  // which Windows joins again).
  std::vector<_INPUT> chars;
  chars.reserve(url.size() * 2);
  for (char16_t c : url) {
    chars.push_back(_key(0, c, KEYEVENTF_UNICODE));
    chars.push_back(_key(0, c, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
  }
  _send(chars);
  pause(0.2);
  _send({_key(VK_RETURN, 0, 0), _key(VK_RETURN, 0, KEYEVENTF_KEYUP)});
  return true;
}

void click_screen(double x, double y) {
  platform::Desktop& d = desktop();
  ScreenPoint saved{};
  d.get_cursor_pos(&saved);
  d.set_cursor_pos(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
  d.sleep(0.2);
  d.mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  d.mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  d.sleep(0.15);
  d.set_cursor_pos(saved.x, saved.y);
}

bool fill_folder_dialog(Hwnd hwnd, std::u16string_view path) {
  platform::Desktop& d = desktop();
  Hwnd edit = 0;
  for (Hwnd c : children(hwnd)) {
    if (_cls(c) != kEditClass) continue;
    const int id = d.get_dlg_ctrl_id(c);
    if (id == kNameBoxIds[0] || id == kNameBoxIds[1]) {
      edit = c;
      break;
    }
    if (edit == 0) edit = c;  // the first Edit control, unless a name box follows
  }
  if (edit == 0) return false;
  const std::u16string text(path);  // zero-terminated, alive until the synchronous send returns
  d.send_message(edit, WM_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
  const Hwnd ok = d.get_dlg_item(hwnd, kOkId);
  if (ok == 0) return false;
  // A click message to a dialog that is not active can come to nothing: OK is pressed only once
  // the dialog is in front (else not at all, and a later try fills it again).
  if (!bring_to_front(hwnd, 2)) return false;
  // A press the desktop refused (on X11: after a name box that did not take its whole text) is
  // no fill.
  return d.post_message(ok, BM_CLICK, 0, 0);
}

}  // namespace winutil
