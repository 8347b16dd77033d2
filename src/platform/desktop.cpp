// The desktop on which nothing can be automated (see desktop.h).
#include "platform/desktop.h"

namespace platform {

namespace {

// Answers each Desktop call at once with a fixed "nothing": empty lists, 0 for handles, ids and
// counts, false or no effect for actions. It writes to no output pointer, so a caller reads back
// whatever it put there. It holds no state, so calls may come in any order. The virtuals with a
// default body in Desktop, such as make_dpi_aware and chrome_image_names, are not overridden and
// keep those defaults.
class NullDesktop final : public Desktop {
 public:
  std::string kind() const override { return "none"; }
  std::vector<WindowHandle> enum_windows() override { return {}; }
  std::vector<WindowHandle> enum_child_windows(WindowHandle) override { return {}; }
  bool is_window(WindowHandle) override { return false; }
  bool is_window_visible(WindowHandle) override { return false; }
  // Not even the terminating zero is written, so buf is a valid text afterwards only if the caller
  // zeroed it.
  int get_window_text(WindowHandle, char16_t*, int) override { return 0; }
  int get_class_name(WindowHandle, char16_t*, int) override { return 0; }
  std::uint32_t get_window_thread_process_id(WindowHandle, std::uint32_t*) override { return 0; }
  bool get_window_rect(WindowHandle, ScreenRect*) override { return false; }
  bool is_zoomed(WindowHandle) override { return false; }
  bool is_iconic(WindowHandle) override { return false; }
  int get_dlg_ctrl_id(WindowHandle) override { return 0; }
  WindowHandle get_dlg_item(WindowHandle, int) override { return 0; }
  WindowHandle get_foreground_window() override { return 0; }
  // 0 means that the DPI cannot be told, not 96, so a caller must test for it before scaling by
  // it.
  unsigned get_dpi_for_window(WindowHandle) override { return 0; }
  ProcessHandle open_process(std::uint32_t) override { return 0; }
  bool query_full_process_image_name(ProcessHandle, char16_t*, std::uint32_t*) override { return false; }
  void close_handle(ProcessHandle) override {}
  std::uint32_t get_current_process_id() override { return 0; }
  std::uint32_t get_current_thread_id() override { return 0; }
  bool show_window(WindowHandle, int) override { return false; }
  bool bring_window_to_top(WindowHandle) override { return false; }
  bool set_foreground_window(WindowHandle) override { return false; }
  bool attach_thread_input(std::uint32_t, std::uint32_t, bool) override { return false; }
  std::intptr_t send_message(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
  bool post_message(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  void keybd_event(std::uint8_t, std::uint8_t, std::uint32_t, ULONG_PTR) override {}
  unsigned send_input(unsigned, const _INPUT*, int) override { return 0; }
  bool get_cursor_pos(ScreenPoint*) override { return false; }
  bool set_cursor_pos(int, int) override { return false; }
  void mouse_event(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, ULONG_PTR) override {}
  // Nothing to wait for: no pause would change what this desktop shows.
  void sleep(double) override {}
};

}  // namespace

// The caller owns the desktop, and each call makes a new one. The class is local to this source,
// so it is reached only through here.
std::unique_ptr<Desktop> null_desktop() { return std::make_unique<NullDesktop>(); }

}  // namespace platform
