/*
 * Simulates a windowed desktop in memory: queries read the window and process tables, while
 * actions are first written to a log and then change those tables. Top-level windows live in a
 * stacking list and children in lists under their parent, so adding and closing a window must keep
 * these in step with the window table. Time moves only in sleep(), and log entries carry that
 * clock. The callbacks run after the action has been logged and applied, so a test can change the
 * desktop from inside them.
 */
#include "support/fake_desktop.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {

constexpr unsigned kSetText = 12;   // WM_SETTEXT
constexpr unsigned kClick = 245;    // BM_CLICK
constexpr std::uint32_t kLeftDown = 2, kLeftUp = 4;
constexpr std::uint32_t kKeyUp = 2, kUnicode = 4;

// Each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two.
std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

FakeDesktop::FakeDesktop() { own_pid = add_process(u"C:\\Program Files\\Boardlift\\boardlift.exe"); }

// Pids start at 1000 and rise by 4. The constructor takes the first, so own_pid is 1000 and the
// next process gets 1004.
std::uint32_t FakeDesktop::add_process(std::u16string image) {
  const std::uint32_t pid = next_pid_;
  next_pid_ += 4;
  processes_[pid] = std::move(image);
  return pid;
}

// Windows of the process stay in the table; only the process lookups fail from now on.
void FakeDesktop::remove_process(std::uint32_t pid) { processes_.erase(pid); }

std::uint32_t FakeDesktop::chrome_pid() {
  if (!chrome_pid_) chrome_pid_ = add_process(u"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
  return chrome_pid_;
}

// The page area is a grandchild of the main window, so a search through direct children alone does
// not reach it. The new window goes on top of the stack but does not become the foreground window.
WindowHandle FakeDesktop::add_chrome_window(std::u16string title, ScreenRect rect, std::optional<ScreenRect> page) {
  const WindowHandle main =
      add_window({.cls = u"Chrome_WidgetWin_1", .title = std::move(title), .pid = chrome_pid(), .rect = rect});
  if (page) {
    const WindowHandle frame =
        add_window({.cls = u"Intermediate D3D Window", .pid = chrome_pid(), .rect = rect, .parent = main});
    add_window({.cls = u"Chrome_RenderWidgetHostHWND", .pid = chrome_pid(), .rect = *page, .parent = frame});
  }
  return main;
}

// The dialog is not put in front here; a test must call set_foreground on it before a posted click
// on its button can close it.
WindowHandle FakeDesktop::add_folder_dialog() {
  const WindowHandle dialog = add_window({.cls = u"#32770", .title = u"Select the extension directory.",
                                          .pid = chrome_pid(), .rect = {200, 150, 1000, 700},
                                          .closes_on_ok = true});
  add_window({.cls = u"Edit", .pid = chrome_pid(), .parent = dialog, .ctrl_id = 1152});
  add_window({.cls = u"Button", .title = u"Select Folder", .pid = chrome_pid(), .parent = dialog, .ctrl_id = 1});
  return dialog;
}


WindowHandle FakeDesktop::add_window(FakeWindow w) {
  const WindowHandle h = next_window_;
  next_window_ += 0x10;
  // A process's windows share one thread by default: pid 1000 gives thread 4000.
  if (w.thread == 0) w.thread = w.pid * 4;
  // A window is listed either in z_ or under its parent, never in both. New top-level windows go
  // to the front, children to the end.
  if (w.parent == 0) z_.insert(z_.begin(), h);
  else kids_[w.parent].push_back(h);
  windows_[h] = std::move(w);
  return h;
}

void FakeDesktop::close_window(WindowHandle h) {
  if (!exists(h)) return;
  // The loop runs over a copy, because each nested call removes its window from kids_[h].
  for (WindowHandle k : std::vector<WindowHandle>(kids_[h])) close_window(k);
  kids_.erase(h);
  const WindowHandle parent = windows_[h].parent;
  if (parent) {
    auto& sib = kids_[parent];
    sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
  }
  z_.erase(std::remove(z_.begin(), z_.end(), h), z_.end());
  windows_.erase(h);
  // No other window is promoted; the foreground stays empty until something sets it.
  if (foreground_ == h) foreground_ = 0;
}

FakeWindow& FakeDesktop::window(WindowHandle h) {
  auto it = windows_.find(h);
  if (it == windows_.end()) throw std::out_of_range("no such fake window");
  return it->second;
}

FakeWindow* FakeDesktop::find(WindowHandle h) {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : &it->second;
}

// The test's direct way to change the foreground: it writes no log entry and ignores
// refuse_foreground, unlike set_foreground_window. The handle is not checked against the table.
void FakeDesktop::set_foreground(WindowHandle h) {
  foreground_ = h;
  if (h) raise(h);
}

// Child windows are not in z_, so raising one changes nothing.
void FakeDesktop::raise(WindowHandle h) {
  auto it = std::find(z_.begin(), z_.end(), h);
  if (it == z_.end()) return;
  z_.erase(it);
  z_.insert(z_.begin(), h);
}

// Stamps the entry with the current clock, replacing whatever time the caller set.
void FakeDesktop::record(FakeEvent e) {
  e.at = clock_;
  log_.push_back(std::move(e));
}

std::vector<FakeEvent> FakeDesktop::calls(const std::string& name) const {
  std::vector<FakeEvent> out;
  for (const auto& e : log_)
    if (e.call == name) out.push_back(e);
  return out;
}

// A call refused for its record size appears here as an empty batch, so the number of batches is
// the number of calls.
std::vector<std::vector<platform::_INPUT>> FakeDesktop::send_input_calls() const {
  std::vector<std::vector<platform::_INPUT>> out;
  for (const auto& e : log_)
    if (e.call == "SendInput") out.push_back(e.inputs);
  return out;
}

// Only key-down records count, or each character would appear twice. A character sent as a
// surrogate pair comes from two records and is whole again in the result.
std::u16string FakeDesktop::typed() const {
  std::u16string out;
  for (const auto& e : log_)
    if (e.call == "SendInput")
      for (const auto& in : e.inputs)
        if (in.type == 1 && (in.u.ki.dwFlags & kUnicode) && !(in.u.ki.dwFlags & kKeyUp))
          out += static_cast<char16_t>(in.u.ki.wScan);
  return out;
}

std::string FakeDesktop::describe(const FakeEvent& e) {
  std::ostringstream s;
  s << e.at << "s " << e.call;
  if (e.window) s << " hwnd=0x" << std::hex << e.window << std::dec;
  s << " (" << e.a << ", " << e.b << ", " << e.c << ")";
  if (!e.text.empty()) s << " \"" << narrow(e.text) << "\"";
  for (const auto& in : e.inputs)
    s << " [vk " << in.u.ki.wVk << " scan " << in.u.ki.wScan << " flags " << in.u.ki.dwFlags << "]";
  return s.str();
}

std::string FakeDesktop::describe_log() const {
  std::string out;
  for (const auto& e : log_) out += describe(e) + "\n";
  return out;
}

// size includes the terminating zero: "Chrome" into a buffer of 4 writes "Chr" and a zero and
// returns 3. With size 0 or less nothing is written.
int FakeDesktop::copy_text(const std::u16string& s, char16_t* buf, int size) {
  if (size <= 0) return 0;
  const int n = std::min<int>(static_cast<int>(s.size()), size - 1);
  std::copy(s.begin(), s.begin() + n, buf);
  buf[n] = 0;
  return n;
}

std::vector<WindowHandle> FakeDesktop::enum_windows() { return z_; }

// Lists all descendants, each child followed by its own subtree: with children A and B, and A1
// under A, the order is A, A1, B.
std::vector<WindowHandle> FakeDesktop::enum_child_windows(WindowHandle h) {
  std::vector<WindowHandle> out;
  if (!exists(h)) return out;
  for (WindowHandle k : kids_[h]) {
    out.push_back(k);
    for (WindowHandle g : enum_child_windows(k)) out.push_back(g);
  }
  return out;
}

bool FakeDesktop::is_window_visible(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w && w->visible;
}

int FakeDesktop::get_window_text(WindowHandle h, char16_t* buf, int size) {
  const FakeWindow* w = find(h);
  return w ? copy_text(w->title, buf, size) : 0;
}

int FakeDesktop::get_class_name(WindowHandle h, char16_t* buf, int size) {
  const FakeWindow* w = find(h);
  return w ? copy_text(w->cls, buf, size) : 0;
}

// For an unknown window the result is 0 and *pid is left untouched.
std::uint32_t FakeDesktop::get_window_thread_process_id(WindowHandle h, std::uint32_t* pid) {
  const FakeWindow* w = find(h);
  if (!w) return 0;
  if (pid) *pid = w->pid;
  return w->thread;
}

bool FakeDesktop::get_window_rect(WindowHandle h, ScreenRect* r) {
  const FakeWindow* w = find(h);
  if (!w) return false;
  *r = w->rect;
  return true;
}

bool FakeDesktop::is_zoomed(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w && w->zoomed;
}

bool FakeDesktop::is_iconic(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w && w->iconic;
}

int FakeDesktop::get_dlg_ctrl_id(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w ? w->ctrl_id : 0;
}

// Looks at direct children only; when two share an id, the one created first is returned.
WindowHandle FakeDesktop::get_dlg_item(WindowHandle dialog, int id) {
  if (!exists(dialog)) return 0;
  for (WindowHandle k : kids_[dialog])
    if (windows_[k].ctrl_id == id) return k;
  return 0;
}

WindowHandle FakeDesktop::get_foreground_window() { return foreground_; }

unsigned FakeDesktop::get_dpi_for_window(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w ? w->dpi : 0;
}

// The handle is the pid plus a fixed base, so pid 1000 gives 0x400003e8 and the other process
// calls can subtract the base again. A failed open is logged too but does not count as an open
// handle.
platform::ProcessHandle FakeDesktop::open_process(std::uint32_t pid) {
  record({.call = "OpenProcess", .a = pid});
  if (pid == 0 || !processes_.count(pid)) return 0;
  ++open_handles_;
  return 0x40000000ull + pid;
}

// On entry *size is the room in the buffer with the terminator, on success the length without it:
// a path of 30 characters needs at least 31 and gives back 30. A handle opened before
// remove_process fails here afterwards.
bool FakeDesktop::query_full_process_image_name(platform::ProcessHandle p, char16_t* buf, std::uint32_t* size) {
  auto it = processes_.find(static_cast<std::uint32_t>(p - 0x40000000ull));
  if (it == processes_.end()) return false;
  const std::u16string& image = it->second;
  if (image.size() + 1 > *size) return false;  // like Windows: too small a buffer fails whole
  std::copy(image.begin(), image.end(), buf);
  buf[image.size()] = 0;
  *size = static_cast<std::uint32_t>(image.size());
  return true;
}

void FakeDesktop::close_handle(platform::ProcessHandle p) {
  // The log holds the pid, not the handle, so it can be matched with the OpenProcess entry.
  record({.call = "CloseHandle", .a = static_cast<std::int64_t>(p - 0x40000000ull)});
  --open_handles_;
}

bool FakeDesktop::show_window(WindowHandle h, int command) {
  record({.call = "ShowWindow", .window = h, .a = command});
  FakeWindow* w = find(h);
  if (!w) return false;
  if (command == 3) {  // maximised
    w->zoomed = true;
    w->iconic = false;
    if (w->maximized_rect != ScreenRect{}) w->rect = w->maximized_rect;
  } else if (command == 9) {  // restored
    // Only the minimised state is cleared; zoomed and rect stay as they were.
    w->iconic = false;
  }
  return true;
}

// Changes the stacking order only; the foreground window stays the same.
bool FakeDesktop::bring_window_to_top(WindowHandle h) {
  record({.call = "BringWindowToTop", .window = h});
  if (!exists(h)) return false;
  raise(h);
  return true;
}

bool FakeDesktop::set_foreground_window(WindowHandle h) {
  record({.call = "SetForegroundWindow", .window = h});
  if (!exists(h)) return false;
  // With refuse_foreground at 2, two calls fail and the third succeeds. A call for an unknown
  // window returns earlier and uses up no refusal.
  if (refuse_foreground > 0) {
    --refuse_foreground;
    return false;
  }
  set_foreground(h);
  return true;
}

bool FakeDesktop::attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) {
  record({.call = "AttachThreadInput", .a = from, .b = to, .c = attach});
  return true;
}

std::intptr_t FakeDesktop::send_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
  // lparam is not logged, since for WM_SETTEXT it is a pointer; the text it points to is copied
  // into the entry instead.
  FakeEvent e{.call = "SendMessageW", .window = h, .a = msg, .b = static_cast<std::int64_t>(wparam)};
  FakeWindow* w = find(h);
  if (msg == kSetText && lparam) {
    e.text = reinterpret_cast<const char16_t*>(lparam);
    if (w) w->title = e.text;
    // Kept apart from the window's title, because closing the dialog erases its edit control.
    if (w && w->cls == u"Edit" && (w->ctrl_id == 1152 || w->ctrl_id == 1148)) name_box_text_ = e.text;
  }
  record(std::move(e));
  return w && msg == kSetText ? 1 : 0;
}

bool FakeDesktop::post_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
  record({.call = "PostMessageW", .window = h, .a = msg, .b = static_cast<std::int64_t>(wparam), .c = lparam});
  // A click closes the dialog only if it goes to control 1 and the parent has closes_on_ok and is
  // in front. Closing erases the button as well, so w must not be used after that.
  FakeWindow* w = find(h);
  if (!w) return false;
  // as on Windows, a click message to a dialog that is not active does nothing
  if (msg == kClick && w->ctrl_id == 1 && w->parent && exists(w->parent) && windows_[w->parent].closes_on_ok &&
      foreground_ == w->parent)
    close_window(w->parent);
  return true;
}

std::u16string FakeDesktop::app_user_model_id(WindowHandle h) {
  const FakeWindow* w = find(h);
  return w ? w->app_id : std::u16string();
}

// Only logged: keys sent this way do not show up in typed(), which reads SendInput entries.
void FakeDesktop::keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, platform::ULONG_PTR extra) {
  record({.call = "keybd_event", .a = vk, .b = scan, .c = flags});
}

unsigned FakeDesktop::send_input(unsigned count, const platform::_INPUT* inputs, int record_size) {
  FakeEvent e{.call = "SendInput", .a = count, .b = record_size};
  if (record_size != static_cast<int>(sizeof(platform::_INPUT))) {
    record(std::move(e));
    return 0;  // Windows refuses a wrong record size
  }
  e.inputs.assign(inputs, inputs + count);
  // e is moved into the log next, so the callback gets its own copy, which stays valid even if it
  // clears the log or sends more input.
  const std::vector<platform::_INPUT> sent = e.inputs;
  record(std::move(e));
  if (on_send_input) on_send_input(sent);
  return count;
}

bool FakeDesktop::get_cursor_pos(ScreenPoint* p) {
  *p = cursor;
  return true;
}

bool FakeDesktop::set_cursor_pos(int x, int y) {
  record({.call = "SetCursorPos", .a = x, .b = y});
  cursor = {x, y};
  return true;
}

void FakeDesktop::mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                              platform::ULONG_PTR extra) {
  // dx and dy are logged but do not move the cursor; a click lands where cursor already is, so
  // set_cursor_pos must come first.
  record({.call = "mouse_event", .a = flags, .b = dx, .c = dy});
  if (flags & kLeftDown) {
    clicks_.push_back(cursor);
    if (on_click) on_click(cursor);
  }
  (void)kLeftUp;
}

void FakeDesktop::sleep(double seconds) {
  // Logged in whole milliseconds, rounded: 0.25 s gives 250. The entry carries the time at which
  // the pause began, while on_sleep already sees the clock moved on.
  record({.call = "Sleep", .a = static_cast<std::int64_t>(seconds * 1000 + 0.5)});
  clock_ += seconds;
  if (on_sleep) on_sleep(seconds);
}

}  // namespace test
