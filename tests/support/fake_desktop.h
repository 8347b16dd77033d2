// A desktop for tests of window automation and of the wizards on top of it: a table of windows
// and processes, a log of every action and input, and a clock that pauses only advance.
// It behaves like Windows where the automation looks: top-level windows in stacking order, a
// foreground window, child controls with ids, WM_SETTEXT and BM_CLICK, SendInput batches.
//
//   test::FakeDesktop d;
//   winutil::use_desktop(&d);                       // and use_desktop(nullptr) afterwards
//   auto chrome = d.add_process(u"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
//   auto w = d.add_window({.cls = u"Chrome_WidgetWin_1", .title = u"New Tab - Google Chrome",
//                          .pid = chrome, .rect = {0, 0, 1920, 1040}});
//   d.set_foreground(w);
//   ... code under test ...
//   EXPECT_EQ(d.send_input_calls().size(), 3u);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace test {

using platform::ScreenPoint;
using platform::ScreenRect;
using platform::WindowHandle;

// One window of the table; children name their parent.
struct FakeWindow {
  std::u16string cls;
  std::u16string title;  // a control's text too (WM_SETTEXT replaces it)
  std::uint32_t pid = 0;
  std::uint32_t thread = 0;  // 0: the process's main thread (pid * 4)
  ScreenRect rect{};
  WindowHandle parent = 0;
  int ctrl_id = 0;
  bool visible = true;
  bool zoomed = false;
  bool iconic = false;
  unsigned dpi = 96;
  ScreenRect maximized_rect{};  // the rectangle ShowWindow(3) gives; unset: rect stays
  bool closes_on_ok = false;    // a dialog that a BM_CLICK on its control 1 closes while it is in front
  std::u16string app_id;        // the shell's identity of the window (app_user_model_id)
};

// One entry of the action log, in the order the calls came.
struct FakeEvent {
  double at = 0;         // the clock when it happened
  std::string call;      // "ShowWindow", "keybd_event", "SendInput", "SetCursorPos", "mouse_event",
                         // "SetForegroundWindow", "BringWindowToTop", "AttachThreadInput",
                         // "SendMessageW", "PostMessageW", "Sleep", "OpenProcess", "CloseHandle"
  WindowHandle window = 0;
  std::int64_t a = 0, b = 0, c = 0;  // the call's numbers (command, vk, flags, x, y, message...)
  std::u16string text;               // WM_SETTEXT's text
  std::vector<platform::_INPUT> inputs;  // SendInput's records
  bool operator==(const FakeEvent&) const = default;
};

class FakeDesktop : public platform::Desktop {
 public:
  FakeDesktop();

  // --- the table ---
  std::uint32_t add_process(std::u16string image);  // returns its pid
  void remove_process(std::uint32_t pid);           // OpenProcess fails for it from now on
  WindowHandle add_window(FakeWindow w);            // on top of its siblings' stacking order
  void close_window(WindowHandle h);                // with its descendants; the foreground goes to none
  FakeWindow& window(WindowHandle h);               // throws for a handle not in the table
  bool exists(WindowHandle h) const { return windows_.count(h) != 0; }
  void set_foreground(WindowHandle h);              // 0: nothing in front
  void raise(WindowHandle h);                       // top of the stacking order
  std::vector<WindowHandle> stacking() const { return z_; }

  // Chrome as the automation expects it: a process whose image is chrome.exe (made on first use
  // and shared), its main window ("Chrome_WidgetWin_1") with, when given, one page area
  // ("Chrome_RenderWidgetHostHWND") inside an intermediate child; and its folder dialog ("#32770"
  // with an "Edit" of id 1152 and OK, id 1, that closes the dialog when clicked).
  std::uint32_t chrome_pid();
  WindowHandle add_chrome_window(std::u16string title, ScreenRect rect, std::optional<ScreenRect> page = std::nullopt);
  WindowHandle add_folder_dialog();
  // The last text a name box ("Edit" of id 1152 or 1148) was given by WM_SETTEXT, also after its
  // dialog closed; none before any.
  std::optional<std::u16string> name_box_text() const { return name_box_text_; }

  std::uint32_t own_pid = 0;      // this test's own process (pid of add_process(u"...boardlift.exe"))
  std::uint32_t own_thread = 1;   // the calling thread
  ScreenPoint cursor{};
  // SetForegroundWindow refuses this many more times (as Windows does for a background process).
  int refuse_foreground = 0;
  // The accept button its folder dialog stands for: Windows' (default) or GTK's.
  platform::FolderDialogAccept accept = platform::FolderDialogAccept::select_folder;

  // Called after every pause, with the seconds paused: a test lets the world move on here.
  std::function<void(double seconds)> on_sleep;
  // Called for every left click (button down), with the cursor where it went down.
  std::function<void(ScreenPoint at)> on_click;
  // Called for every SendInput call, with its records (after they were logged).
  std::function<void(const std::vector<platform::_INPUT>& inputs)> on_send_input;

  // --- what happened ---
  double now() const { return clock_; }
  const std::vector<FakeEvent>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  std::vector<FakeEvent> calls(const std::string& name) const;  // the log entries of one call
  std::vector<std::vector<platform::_INPUT>> send_input_calls() const;
  std::vector<ScreenPoint> clicks() const { return clicks_; }   // where each left button went down
  std::u16string typed() const;   // the Unicode characters typed through SendInput, in order
  int open_handles() const { return open_handles_; }  // process handles not yet closed
  static std::string describe(const FakeEvent& e);    // one readable line, for failure messages
  std::string describe_log() const;

  // --- platform::Desktop ---
  std::string kind() const override { return "fake"; }
  platform::FolderDialogAccept folder_dialog_accept() const override { return accept; }
  std::vector<WindowHandle> enum_windows() override;
  std::vector<WindowHandle> enum_child_windows(WindowHandle h) override;
  bool is_window(WindowHandle h) override { return exists(h); }
  bool is_window_visible(WindowHandle h) override;
  int get_window_text(WindowHandle h, char16_t* buf, int size) override;
  int get_class_name(WindowHandle h, char16_t* buf, int size) override;
  std::uint32_t get_window_thread_process_id(WindowHandle h, std::uint32_t* pid) override;
  bool get_window_rect(WindowHandle h, ScreenRect* r) override;
  bool is_zoomed(WindowHandle h) override;
  bool is_iconic(WindowHandle h) override;
  int get_dlg_ctrl_id(WindowHandle h) override;
  WindowHandle get_dlg_item(WindowHandle dialog, int id) override;
  WindowHandle get_foreground_window() override;
  unsigned get_dpi_for_window(WindowHandle h) override;
  platform::ProcessHandle open_process(std::uint32_t pid) override;
  bool query_full_process_image_name(platform::ProcessHandle p, char16_t* buf, std::uint32_t* size) override;
  void close_handle(platform::ProcessHandle p) override;
  std::uint32_t get_current_process_id() override { return own_pid; }
  std::uint32_t get_current_thread_id() override { return own_thread; }
  bool show_window(WindowHandle h, int command) override;
  bool bring_window_to_top(WindowHandle h) override;
  bool set_foreground_window(WindowHandle h) override;
  bool attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override;
  std::intptr_t send_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) override;
  bool post_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) override;
  std::u16string app_user_model_id(WindowHandle h) override;
  void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, platform::ULONG_PTR extra) override;
  unsigned send_input(unsigned count, const platform::_INPUT* inputs, int record_size) override;
  bool get_cursor_pos(ScreenPoint* p) override;
  bool set_cursor_pos(int x, int y) override;
  void mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                   platform::ULONG_PTR extra) override;
  void sleep(double seconds) override;

 private:
  FakeWindow* find(WindowHandle h);
  void record(FakeEvent e);
  static int copy_text(const std::u16string& s, char16_t* buf, int size);

  std::map<WindowHandle, FakeWindow> windows_;
  std::vector<WindowHandle> z_;  // top-level windows, top first
  std::map<WindowHandle, std::vector<WindowHandle>> kids_;  // direct children in creation order
  std::map<std::uint32_t, std::u16string> processes_;
  WindowHandle foreground_ = 0;
  WindowHandle next_window_ = 0x10010;
  std::uint32_t next_pid_ = 1000;
  std::uint32_t chrome_pid_ = 0;
  std::optional<std::u16string> name_box_text_;
  int open_handles_ = 0;
  double clock_ = 0;
  std::vector<FakeEvent> log_;
  std::vector<ScreenPoint> clicks_;
};

}  // namespace test
