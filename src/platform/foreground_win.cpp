/*
 * Passes each call of the foreground sequence straight to user32 or kernel32, converting handles
 * and flags on the way; results that the interface does not return are dropped.
 */
#include "platform/foreground.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

namespace {

HWND hwnd(WindowHandle w) { return reinterpret_cast<HWND>(w); }

class Win32ForegroundCalls final : public ForegroundCalls {
 public:
  void show_window(WindowHandle w, int cmd) override { ShowWindow(hwnd(w), cmd); }
  void bring_window_to_top(WindowHandle w) override { BringWindowToTop(hwnd(w)); }
  WindowHandle get_foreground_window() override {
    return reinterpret_cast<WindowHandle>(GetForegroundWindow());
  }
  // The body needs the leading :: because the bare name would find this method first and call
  // itself without end.
  void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                   std::uintptr_t extra) override {
    ::keybd_event(vk, scan, flags, static_cast<ULONG_PTR>(extra));
  }
  // The null pointer says the process id is not wanted; the thread id is the return value, 0 for a
  // window that no longer exists.
  std::uint32_t get_window_thread_process_id(WindowHandle w) override {
    return GetWindowThreadProcessId(hwnd(w), nullptr);
  }
  std::uint32_t get_current_thread_id() override { return GetCurrentThreadId(); }
  void attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    AttachThreadInput(from, to, attach ? TRUE : FALSE);
  }
  void set_foreground_window(WindowHandle w) override { SetForegroundWindow(hwnd(w)); }
  void set_focus(WindowHandle w) override { SetFocus(hwnd(w)); }
  void switch_to_this_window(WindowHandle w, bool alt_tab) override {
    SwitchToThisWindow(hwnd(w), alt_tab ? TRUE : FALSE);
  }
};

}  // namespace

// The one object is made on the first call and lives until the program ends, so callers share it
// and must not delete it.
ForegroundCalls* system_foreground_calls() {
  static Win32ForegroundCalls calls;
  return &calls;
}

}  // namespace platform
