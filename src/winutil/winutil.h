// Window automation: finding Chrome's windows, measuring them, bringing one to the front, typing
// an address into it, clicking a screen point and filling Chrome's folder dialog. Written once
// over the desktop interface of src/platform (Win32 on Windows, X11 elsewhere, a fake one in
// tests). Qt-free. Every call asks the desktop afresh and keeps nothing; a failure shows only as
// "", 0, a zero rectangle, an empty list, no window (0) or false.
// Run on the GUI thread only: the pauses inside these calls hold the calling thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace winutil {

using platform::_INPUT;
using platform::_INPUTUNION;
using platform::_KEYBDINPUT;
using platform::_MOUSEINPUT;
using platform::ScreenPoint;
using platform::ScreenRect;
using platform::ULONG_PTR;

// A window handle, compared by value; 0 is no window.
using Hwnd = platform::WindowHandle;

// The enumeration callback: a window, the caller's value; true goes on.
using WNDENUMPROC = bool (*)(Hwnd hwnd, std::int64_t lparam);

// Message, key and flag values, with the values of the Windows headers: where those headers
// came first, their macros stand for these (same values).
#ifndef WM_SETTEXT
inline constexpr unsigned WM_SETTEXT = 12;
#endif
#ifndef BM_CLICK
inline constexpr unsigned BM_CLICK = 245;
#endif
#ifndef KEYEVENTF_KEYUP
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 2;
#endif
#ifndef KEYEVENTF_UNICODE
inline constexpr std::uint32_t KEYEVENTF_UNICODE = 4;
#endif
#ifndef VK_CONTROL
inline constexpr std::uint16_t VK_CONTROL = 17;
#endif
inline constexpr std::uint16_t VK_L = 76;
#ifndef VK_RETURN
inline constexpr std::uint16_t VK_RETURN = 13;
#endif
#ifndef VK_MENU
inline constexpr std::uint8_t VK_MENU = 18;
#endif
#ifndef INPUT_KEYBOARD
inline constexpr std::uint32_t INPUT_KEYBOARD = 1;
#endif
#ifndef SW_SHOWMAXIMIZED
inline constexpr int SW_SHOWMAXIMIZED = 3;
#endif
#ifndef SW_RESTORE
inline constexpr int SW_RESTORE = 9;
#endif
#ifndef MOUSEEVENTF_LEFTDOWN
inline constexpr std::uint32_t MOUSEEVENTF_LEFTDOWN = 2;
#endif
#ifndef MOUSEEVENTF_LEFTUP
inline constexpr std::uint32_t MOUSEEVENTF_LEFTUP = 4;
#endif
#ifndef PROCESS_QUERY_LIMITED_INFORMATION
inline constexpr std::uint32_t PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
#endif

// Names Chrome's windows are known by.
inline constexpr std::u16string_view kChromeMainClass = u"Chrome_WidgetWin_1";
inline constexpr std::u16string_view kChromePageClass = u"Chrome_RenderWidgetHostHWND";
inline constexpr std::u16string_view kDialogClass = u"#32770";
inline constexpr std::u16string_view kEditClass = u"Edit";
inline constexpr int kNameBoxIds[] = {1152, 1148};
inline constexpr int kOkId = 1;

// The desktop every call below goes to: the system's, unless a test put another in place.
platform::Desktop& desktop();
// Puts d in place of the system's desktop (nullptr: the system's again). Not thread-safe: for
// tests, before and after the code under test runs.
void use_desktop(platform::Desktop* d);

// The calls the wizards make through the user32 and kernel32 bindings themselves.
struct User32 {
  bool IsWindow(Hwnd h) const;
  Hwnd GetForegroundWindow() const;
  unsigned GetDpiForWindow(Hwnd h) const;  // 0 when it cannot be told
};
struct Kernel32 {
  std::uint32_t GetCurrentProcessId() const;
  std::uint32_t GetCurrentThreadId() const;
};
inline constexpr User32 user32{};
inline constexpr Kernel32 kernel32{};

// A fixed wait on the desktop's clock (the wizards' own pauses go through it too).
void pause(double seconds);

// Identity of windows and processes.
std::u16string _text(Hwnd h);   // title, at most 511 units; "" on failure
std::u16string _cls(Hwnd h);    // class name, at most 255 units; "" on failure
std::uint32_t _pid(Hwnd h);     // creating process; 0 on failure
std::u16string _image(std::uint32_t pid);  // executable path, lower-cased; "" when unreadable
// Makes the process aware of each monitor's DPI (the system's DPI where that cannot be asked
// for). Nothing calls it: the GUI toolkit already does so.
void make_dpi_aware();

// Enumeration and Chrome's windows.
std::vector<Hwnd> top_windows();          // visible top-level windows, top of the stacking order first
std::vector<Hwnd> children(Hwnd hwnd);    // every descendant, visible or not
ScreenRect rect(Hwnd hwnd);               // (0, 0, 0, 0) when it cannot be read
std::optional<ScreenRect> page_rect(Hwnd hwnd);  // the largest page area inside Chrome's window
// exe_name "chrome.exe", the default, stands for the names of Chrome's executables on this
// desktop (Desktop::chrome_image_names: on X11 Chrome's and Chromium's).
Hwnd find_chrome_dialog(std::u16string_view exe_name = u"chrome.exe");
Hwnd find_chrome_window(std::u16string_view title_part, std::u16string_view exe_name = u"chrome.exe");
Hwnd foreground_chrome();                 // the window in front when it is Chrome's main window
bool foreground_is_ours_or_chrome();      // the window in front is this process's or a Chrome's
bool is_maximized(Hwnd hwnd);
std::uint32_t own_pid();

// Focus, synthetic input and the folder dialog.
void maximize(Hwnd hwnd);
bool bring_to_front(Hwnd hwnd, int tries = 4);
_INPUT _key(std::uint16_t vk = 0, std::uint16_t scan = 0, std::uint32_t flags = 0);
void _send(const std::vector<_INPUT>& inputs);
// Whether a Chrome window shows an address bar to type into: not a DevTools window (titled
// "DevTools - …") nor the window of an installed web app (which the shell groups under an
// identity of its own, "…_crx_…").
bool has_address_bar(Hwnd hwnd);
// Ctrl+L, the address and Enter, into the Chrome window in front; false (nothing typed) when
// Chrome's main window is not in front or has no address bar.
bool type_url_in_foreground_chrome(std::u16string_view url);
void click_screen(double x, double y);
// Sets the dialog's name box to path, brings the dialog to the front and clicks its OK button;
// false when a control is missing or the dialog would not come to the front (nothing clicked).
bool fill_folder_dialog(Hwnd hwnd, std::u16string_view path);

}  // namespace winutil
