// Bringing one of our windows to the foreground and giving it the keyboard, the way Windows
// allows it: the window-level calls of user32 and kernel32 behind a small interface, and the
// fixed sequence that uses them. Qt-free. The sequence is portable so it can be checked
// against a recording stand-in anywhere; only Windows has a real set of calls.
#pragma once

#include <cstdint>

namespace platform {

using WindowHandle = std::uintptr_t;  // a native window handle (HWND on Windows), 0 for none

// The system calls the foreground sequence makes, one method per call, arguments as passed.
class ForegroundCalls {
 public:
  virtual ~ForegroundCalls() = default;
  virtual void show_window(WindowHandle w, int cmd) = 0;
  virtual void bring_window_to_top(WindowHandle w) = 0;
  virtual WindowHandle get_foreground_window() = 0;
  virtual void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                           std::uintptr_t extra) = 0;
  virtual std::uint32_t get_window_thread_process_id(WindowHandle w) = 0;  // null pid pointer
  virtual std::uint32_t get_current_thread_id() = 0;
  virtual void attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) = 0;
  virtual void set_foreground_window(WindowHandle w) = 0;
  virtual void set_focus(WindowHandle w) = 0;
  virtual void switch_to_this_window(WindowHandle w, bool alt_tab) = 0;
};

// The calls of this system, or null where it has none (everything but Windows).
ForegroundCalls* system_foreground_calls();

// One try at the foreground for `w`: show it, put it on top, and when another window is in
// front, tap Alt and (for a window of another thread) attach to that thread's input while
// taking the foreground and the focus. Never throws.
void take_foreground(ForegroundCalls& calls, WindowHandle w);

}  // namespace platform
