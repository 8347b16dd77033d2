/*
 * Runs one attempt at the foreground through the calls interface, taking the longer route only
 * when another thread's window is in front.
 */
#include "platform/foreground.h"

namespace platform {

namespace {
constexpr int kShow = 5;                  // SW_SHOW
constexpr std::uint8_t kAlt = 18;         // VK_MENU
constexpr std::uint32_t kKeyUp = 2;       // KEYEVENTF_KEYUP
}  // namespace

void take_foreground(ForegroundCalls& calls, WindowHandle w) {
  calls.show_window(w, kShow);
  calls.bring_window_to_top(w);
  const WindowHandle fg = calls.get_foreground_window();
  if (fg != 0 && fg != w) {
    // a synthetic Alt tap lifts Windows' lock on foreground changes
    calls.keybd_event(kAlt, 0, 0, 0);
    calls.keybd_event(kAlt, 0, kKeyUp, 0);
    const std::uint32_t fg_thread = calls.get_window_thread_process_id(fg);
    const std::uint32_t own_thread = calls.get_current_thread_id();
    // Thread 0 means the front window has no thread to attach to, and our own thread needs no
    // attaching; both go on to the plain call at the end.
    if (fg_thread != 0 && fg_thread != own_thread) {
      calls.attach_thread_input(own_thread, fg_thread, true);
      calls.set_foreground_window(w);
      calls.set_focus(w);
      // Detached before the check, so the two threads' input does not stay joined whichever way it
      // turns out.
      calls.attach_thread_input(own_thread, fg_thread, false);
      if (calls.get_foreground_window() != w) calls.switch_to_this_window(w, true);
      return;
    }
  }
  calls.set_foreground_window(w);
}

}  // namespace platform
