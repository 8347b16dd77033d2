// The desktop as window automation sees it: window queries, focus and synthetic input, shaped
// after the Win32 calls they stand for so that the automation in src/winutil is written once.
// Qt-free. Three implementations: desktop_win.cpp (user32 and kernel32), desktop_x11.cpp
// (Xlib, XTest and the window manager's EWMH hints) and the fake desktop of the tests
// (tests/support/fake_desktop.h).
//
// The vocabulary is Win32's on every desktop: window classes, message numbers, virtual-key
// codes and flags mean what they mean on Windows, and the X11 desktop translates (see
// desktop_x11.cpp): a Chrome or Chromium browser window reports the class "Chrome_WidgetWin_1",
// a dialog standing over another window "#32770", and a file chooser dialog offers two
// stand-in controls, its name box ("Edit", id 1152) and its OK button (id 1).
//
// Every call fails quietly: a failed query leaves its output as it was (zero-filled by the
// caller) and returns 0 or false; no error code is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A window: the Win32 HWND value or the X11 window id; 0 is no window.
using WindowHandle = std::uint64_t;

// A window's rectangle in physical screen pixels, right and bottom one past the last pixel.
struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// The input records handed to SendInput, with the natural-alignment layout of 64-bit Windows.
using ULONG_PTR = std::uint64_t;

struct _KEYBDINPUT {
  std::uint16_t wVk;
  std::uint16_t wScan;
  std::uint32_t dwFlags;
  std::uint32_t time;
  ULONG_PTR dwExtraInfo;
};

struct _MOUSEINPUT {
  std::int32_t dx;
  std::int32_t dy;
  std::uint32_t mouseData;
  std::uint32_t dwFlags;
  std::uint32_t time;
  ULONG_PTR dwExtraInfo;
};

union _INPUTUNION {
  _KEYBDINPUT ki;
  _MOUSEINPUT mi;
};

struct _INPUT {
  std::uint32_t type;
  _INPUTUNION u;
};

static_assert(sizeof(_KEYBDINPUT) == 24 && alignof(_KEYBDINPUT) == 8);
static_assert(offsetof(_KEYBDINPUT, wScan) == 2 && offsetof(_KEYBDINPUT, dwFlags) == 4 &&
              offsetof(_KEYBDINPUT, time) == 8 && offsetof(_KEYBDINPUT, dwExtraInfo) == 16);
static_assert(sizeof(_MOUSEINPUT) == 32 && alignof(_MOUSEINPUT) == 8);
static_assert(offsetof(_MOUSEINPUT, dy) == 4 && offsetof(_MOUSEINPUT, mouseData) == 8 &&
              offsetof(_MOUSEINPUT, dwFlags) == 12 && offsetof(_MOUSEINPUT, time) == 16 &&
              offsetof(_MOUSEINPUT, dwExtraInfo) == 24);
static_assert(sizeof(_INPUTUNION) == 32 && alignof(_INPUTUNION) == 8);
static_assert(sizeof(_INPUT) == 40 && alignof(_INPUT) == 8 && offsetof(_INPUT, u) == 8);

// An opened process (OpenProcess); 0 is none.
using ProcessHandle = std::uint64_t;

// The button that takes the folder in Chrome's folder dialog, by the label the system gives it:
// the Windows folder picker's "Select Folder", the GTK file chooser's "Open".
enum class FolderDialogAccept { select_folder, open };

class Desktop {
 public:
  virtual ~Desktop() = default;

  // What the desktop is ("win32", "x11", "fake", or "none" where nothing can be automated).
  virtual std::string kind() const = 0;

  // Window queries (EnumWindows, EnumChildWindows, IsWindow, IsWindowVisible, GetWindowTextW,
  // GetClassNameW, GetWindowThreadProcessId, GetWindowRect, IsZoomed, IsIconic, GetDlgCtrlID,
  // GetDlgItem, GetForegroundWindow, GetDpiForWindow).
  // enum_windows: every top-level window, from the top of the stacking order down.
  virtual std::vector<WindowHandle> enum_windows() = 0;
  // enum_child_windows: every descendant, children before their own children.
  virtual std::vector<WindowHandle> enum_child_windows(WindowHandle h) = 0;
  virtual bool is_window(WindowHandle h) = 0;
  virtual bool is_window_visible(WindowHandle h) = 0;
  // Copies at most size - 1 UTF-16 units and a zero into buf; returns the units copied.
  virtual int get_window_text(WindowHandle h, char16_t* buf, int size) = 0;
  virtual int get_class_name(WindowHandle h, char16_t* buf, int size) = 0;
  // The creating thread's id; the process id goes to *pid when pid is not null. 0 on failure.
  virtual std::uint32_t get_window_thread_process_id(WindowHandle h, std::uint32_t* pid) = 0;
  virtual bool get_window_rect(WindowHandle h, ScreenRect* r) = 0;
  virtual bool is_zoomed(WindowHandle h) = 0;
  virtual bool is_iconic(WindowHandle h) = 0;
  virtual int get_dlg_ctrl_id(WindowHandle h) = 0;
  virtual WindowHandle get_dlg_item(WindowHandle dialog, int id) = 0;
  virtual WindowHandle get_foreground_window() = 0;
  // The window's DPI (96 at 100 %); 0 when it cannot be told.
  virtual unsigned get_dpi_for_window(WindowHandle h) = 0;

  // Processes (OpenProcess with the limited query right, QueryFullProcessImageNameW with the
  // Win32 path form, CloseHandle, GetCurrentProcessId, GetCurrentThreadId).
  virtual ProcessHandle open_process(std::uint32_t pid) = 0;
  // Fills buf with the executable's path and *size with its length; false when it does not fit
  // into *size units (a zero included) or cannot be read.
  virtual bool query_full_process_image_name(ProcessHandle p, char16_t* buf, std::uint32_t* size) = 0;
  virtual void close_handle(ProcessHandle p) = 0;
  virtual std::uint32_t get_current_process_id() = 0;
  virtual std::uint32_t get_current_thread_id() = 0;

  // Window actions (ShowWindow, BringWindowToTop, SetForegroundWindow, AttachThreadInput,
  // SendMessageW, PostMessageW).
  virtual bool show_window(WindowHandle h, int command) = 0;
  virtual bool bring_window_to_top(WindowHandle h) = 0;
  virtual bool set_foreground_window(WindowHandle h) = 0;
  virtual bool attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) = 0;
  // Synchronous; for WM_SETTEXT lparam is the address of a zero-terminated UTF-16 text.
  virtual std::intptr_t send_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual bool post_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) = 0;

  // Synthetic input (keybd_event, SendInput, GetCursorPos, SetCursorPos, mouse_event).
  virtual void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, ULONG_PTR extra) = 0;
  // count records of record_size bytes each; returns the number of events inserted.
  virtual unsigned send_input(unsigned count, const _INPUT* inputs, int record_size) = 0;
  virtual bool get_cursor_pos(ScreenPoint* p) = 0;
  virtual bool set_cursor_pos(int x, int y) = 0;
  virtual void mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                           ULONG_PTR extra) = 0;

  // Holds the calling thread for that many seconds (the fake desktop only moves its clock).
  virtual void sleep(double seconds) = 0;

  // Per-monitor DPI awareness for this process (SetProcessDpiAwareness of shcore, else
  // SetProcessDPIAware); nothing to do on the other desktops. Never reports anything.
  virtual void make_dpi_aware() {}

  // The identity the shell groups the window under on the taskbar (its application user model
  // ID); "" where it has none or the desktop cannot tell.
  virtual std::u16string app_user_model_id(WindowHandle) { return {}; }

  // The executable names that mark Chrome's processes here, matched anywhere in the
  // lower-cased executable path: "chrome.exe" on Windows (and on the fake desktop).
  virtual std::vector<std::u16string> chrome_image_names() const { return {u"chrome.exe"}; }

  // The accept button of Chrome's folder dialog here: Windows' picker (and the fake desktop's).
  virtual FolderDialogAccept folder_dialog_accept() const { return FolderDialogAccept::select_folder; }
};

// The desktop of this system: Win32 on Windows; X11 where a display can be opened, else a
// desktop on which every query finds nothing and every action does nothing ("none": Wayland
// without X11, or no display at all). Made on first use and kept for the run.
Desktop& system_desktop();

// A desktop that finds nothing and does nothing, kind "none".
std::unique_ptr<Desktop> null_desktop();

// The Unicode lower-case mapping of each character (UTF-16 in, UTF-16 out).
std::u16string unicode_lower(std::u16string_view s);

}  // namespace platform
