// The Windows desktop: every call goes through the bindings of user32 and kernel32, loaded by
// name once and kept for the run; shcore is loaded only by make_dpi_aware.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <propsys.h>

#include <cstddef>
#include <string>

#include "platform/desktop.h"

namespace platform {

// Our input records are the system's.
static_assert(sizeof(INPUT) == sizeof(_INPUT) && offsetof(INPUT, ki) == offsetof(_INPUT, u));
// Two 2-byte and two 4-byte fields end at 12, and the 8-byte dwExtraInfo is aligned up to 16. A
// 32-bit build would put it at 12 and stop here.
static_assert(sizeof(KEYBDINPUT) == sizeof(_KEYBDINPUT) && offsetof(KEYBDINPUT, dwExtraInfo) == 16);
// Five 4-byte fields end at 20, so dwExtraInfo is aligned up to 24.
static_assert(sizeof(MOUSEINPUT) == sizeof(_MOUSEINPUT) && offsetof(MOUSEINPUT, dwExtraInfo) == 24);
// Equal sizes let window handles pass through the integer type without loss, and let char16_t
// buffers be handed to the W functions as they are.
static_assert(sizeof(HWND) == sizeof(WindowHandle) && sizeof(wchar_t) == sizeof(char16_t));

namespace {

// A function of a system library, reached by its exported name; null when the system lacks it.
template <typename F>
F bind(HMODULE lib, const char* name) {
  // A library that failed to load gives null here too, so callers have one test for both cases.
  // The step through void* avoids a direct cast between unrelated function pointer types.
  return lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

// Declares a member named after the function and takes its type from the system header, so the
// signature cannot drift. The leading :: is needed because the member hides the global name inside
// the struct. It reads lib, which must therefore be declared above each use.
#define BL_FN(name) decltype(&::name) name = bind<decltype(&::name)>(lib, #name)

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetPropertyStoreForWindowFn = HRESULT(WINAPI*)(HWND, REFIID, void**);
using PropVariantClearFn = HRESULT(WINAPI*)(PROPVARIANT*);

// PKEY_AppUserModel_ID: the taskbar identity of a window.
constexpr PROPERTYKEY kAppUserModelId = {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);

// Members are initialised in the order they are declared, so lib has to stay first: the others
// look themselves up in it. The library is not freed, which keeps the pointers valid for the run.
struct User32 {
  HMODULE lib = LoadLibraryW(L"user32.dll");
  BL_FN(GetWindowTextW);
  BL_FN(GetClassNameW);
  BL_FN(GetWindowThreadProcessId);
  BL_FN(EnumWindows);
  BL_FN(IsWindowVisible);
  BL_FN(EnumChildWindows);
  BL_FN(GetWindowRect);
  BL_FN(IsZoomed);
  BL_FN(GetForegroundWindow);
  BL_FN(IsWindow);
  BL_FN(GetDlgCtrlID);
  BL_FN(SendMessageTimeoutW);
  BL_FN(GetDlgItem);
  BL_FN(PostMessageW);
  BL_FN(ShowWindow);
  BL_FN(IsIconic);
  BL_FN(keybd_event);
  BL_FN(AttachThreadInput);
  BL_FN(BringWindowToTop);
  BL_FN(SetForegroundWindow);
  BL_FN(SendInput);
  BL_FN(GetCursorPos);
  BL_FN(SetCursorPos);
  BL_FN(mouse_event);
  BL_FN(SetProcessDPIAware);
  // Older systems have no such export; the pointer is then null and get_dpi_for_window answers 0.
  GetDpiForWindowFn GetDpiForWindow = bind<GetDpiForWindowFn>(lib, "GetDpiForWindow");
};

// Follows the same rule as User32: lib comes first, because the initialisers below it read it.
struct Kernel32 {
  HMODULE lib = LoadLibraryW(L"kernel32.dll");
  BL_FN(OpenProcess);
  BL_FN(QueryFullProcessImageNameW);
  BL_FN(CloseHandle);
  BL_FN(GetCurrentProcessId);
  BL_FN(GetCurrentThreadId);
  BL_FN(Sleep);
};

#undef BL_FN

HWND hwnd(WindowHandle h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }
WindowHandle handle(HWND h) { return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(h)); }
wchar_t* wide(char16_t* p) { return reinterpret_cast<wchar_t*>(p); }

// Callback of both enumerations. list carries the address of the caller's vector, which stays
// alive because the enumeration returns only after its last callback. Returning FALSE would end
// the listing early.
BOOL CALLBACK collect(HWND h, LPARAM list) {
  reinterpret_cast<std::vector<WindowHandle>*>(list)->push_back(handle(h));
  return TRUE;  // always to the end
}

// How long a synchronous message to another program's window may wait for it.
constexpr UINT kSendTimeoutMs = 5000;

// Turns each Desktop call into the bound system function. The pointer is tested before each use,
// so a function the system lacks gives 0, false or an empty list instead of a call through null.
// Handles, buffers and structs are converted on the way in and out, and error codes are dropped.
class Win32Desktop final : public Desktop {
 public:
  std::string kind() const override { return "win32"; }

  std::vector<WindowHandle> enum_windows() override {
    std::vector<WindowHandle> out;
    if (u_.EnumWindows) u_.EnumWindows(collect, reinterpret_cast<LPARAM>(&out));
    return out;
  }
  std::vector<WindowHandle> enum_child_windows(WindowHandle h) override {
    std::vector<WindowHandle> out;
    // A null parent would list every top-level window's children: no window, no descendants.
    if (h && u_.EnumChildWindows) u_.EnumChildWindows(hwnd(h), collect, reinterpret_cast<LPARAM>(&out));
    return out;
  }
  bool is_window(WindowHandle h) override { return u_.IsWindow && u_.IsWindow(hwnd(h)); }
  bool is_window_visible(WindowHandle h) override { return u_.IsWindowVisible && u_.IsWindowVisible(hwnd(h)); }
  // size counts the terminating zero: with 256, at most 255 units of text arrive.
  int get_window_text(WindowHandle h, char16_t* buf, int size) override {
    return u_.GetWindowTextW ? u_.GetWindowTextW(hwnd(h), wide(buf), size) : 0;
  }
  int get_class_name(WindowHandle h, char16_t* buf, int size) override {
    return u_.GetClassNameW ? u_.GetClassNameW(hwnd(h), wide(buf), size) : 0;
  }
  std::uint32_t get_window_thread_process_id(WindowHandle h, std::uint32_t* pid) override {
    if (!u_.GetWindowThreadProcessId) return 0;
    DWORD p = 0;
    const DWORD thread = u_.GetWindowThreadProcessId(hwnd(h), pid ? &p : nullptr);
    if (pid) *pid = p;
    return thread;
  }
  bool get_window_rect(WindowHandle h, ScreenRect* r) override {
    RECT rc{};
    // The system fills a local RECT, so *r is written only after success.
    if (!u_.GetWindowRect || !u_.GetWindowRect(hwnd(h), &rc)) return false;
    *r = {static_cast<std::int32_t>(rc.left), static_cast<std::int32_t>(rc.top),
          static_cast<std::int32_t>(rc.right), static_cast<std::int32_t>(rc.bottom)};
    return true;
  }
  bool is_zoomed(WindowHandle h) override { return u_.IsZoomed && u_.IsZoomed(hwnd(h)); }
  bool is_iconic(WindowHandle h) override { return u_.IsIconic && u_.IsIconic(hwnd(h)); }
  int get_dlg_ctrl_id(WindowHandle h) override { return u_.GetDlgCtrlID ? u_.GetDlgCtrlID(hwnd(h)) : 0; }
  WindowHandle get_dlg_item(WindowHandle dialog, int id) override {
    return u_.GetDlgItem ? handle(u_.GetDlgItem(hwnd(dialog), id)) : 0;
  }
  WindowHandle get_foreground_window() override {
    return u_.GetForegroundWindow ? handle(u_.GetForegroundWindow()) : 0;
  }
  unsigned get_dpi_for_window(WindowHandle h) override {
    return u_.GetDpiForWindow ? u_.GetDpiForWindow(hwnd(h)) : 0;
  }

  ProcessHandle open_process(std::uint32_t pid) override {
    if (!k_.OpenProcess) return 0;
    // The limited right is enough to read the image name and is granted for more processes than
    // the full query right. A failed open gives null, hence 0; a handle that is not 0 must go back
    // through close_handle.
    return reinterpret_cast<std::uintptr_t>(k_.OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  }
  bool query_full_process_image_name(ProcessHandle p, char16_t* buf, std::uint32_t* size) override {
    if (!k_.QueryFullProcessImageNameW) return false;
    // n goes in as the capacity and comes out as the length without the zero: 260 in, 50 out for a
    // path of 50 units. Working on a copy leaves *size alone on failure.
    DWORD n = *size;
    const BOOL ok = k_.QueryFullProcessImageNameW(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(p)), 0,
                                                  wide(buf), &n);
    if (ok) *size = n;
    return ok;
  }
  void close_handle(ProcessHandle p) override {
    if (k_.CloseHandle) k_.CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(p)));
  }
  std::uint32_t get_current_process_id() override { return k_.GetCurrentProcessId ? k_.GetCurrentProcessId() : 0; }
  std::uint32_t get_current_thread_id() override { return k_.GetCurrentThreadId ? k_.GetCurrentThreadId() : 0; }

  // ShowWindow reports whether the window was visible before, so false does not mean that the
  // command failed.
  bool show_window(WindowHandle h, int command) override { return u_.ShowWindow && u_.ShowWindow(hwnd(h), command); }
  bool bring_window_to_top(WindowHandle h) override { return u_.BringWindowToTop && u_.BringWindowToTop(hwnd(h)); }
  bool set_foreground_window(WindowHandle h) override {
    return u_.SetForegroundWindow && u_.SetForegroundWindow(hwnd(h));
  }
  // Takes thread ids, not process ids. An attachment lasts until the same pair is passed again
  // with attach false.
  bool attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    return u_.AttachThreadInput && u_.AttachThreadInput(from, to, attach ? TRUE : FALSE);
  }
  std::intptr_t send_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) override {
    // Bounded, so that a dialog whose thread hangs cannot hold the GUI thread for ever.
    DWORD_PTR result = 0;
    if (!u_.SendMessageTimeoutW) return 0;
    // A window already regarded as hung is given up without waiting out the full time. The call's
    // own success flag is not looked at, so a caller cannot tell a timeout from a reply of 0.
    u_.SendMessageTimeoutW(hwnd(h), msg, wparam, lparam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    return static_cast<std::intptr_t>(result);
  }
  // Only queues the message: true says that it was posted, not that the window has handled it.
  bool post_message(WindowHandle h, unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) override {
    return u_.PostMessageW && u_.PostMessageW(hwnd(h), msg, wparam, lparam);
  }

  void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, ULONG_PTR extra) override {
    if (u_.keybd_event) u_.keybd_event(vk, scan, flags, extra);
  }
  unsigned send_input(unsigned count, const _INPUT* inputs, int record_size) override {
    // An empty batch is answered here, without a call to the system.
    if (!u_.SendInput || count == 0) return 0;
    // The cast of the records rests on the layout assertions at the top. record_size has to be
    // sizeof(_INPUT), 40, or SendInput refuses the batch.
    return u_.SendInput(count, const_cast<INPUT*>(reinterpret_cast<const INPUT*>(inputs)), record_size);
  }
  bool get_cursor_pos(ScreenPoint* p) override {
    POINT pt{};
    if (!u_.GetCursorPos || !u_.GetCursorPos(&pt)) return false;
    *p = {static_cast<std::int32_t>(pt.x), static_cast<std::int32_t>(pt.y)};
    return true;
  }
  bool set_cursor_pos(int x, int y) override { return u_.SetCursorPos && u_.SetCursorPos(x, y); }
  void mouse_event(std::uint32_t flags, std::uint32_t dx, std::uint32_t dy, std::uint32_t data,
                   ULONG_PTR extra) override {
    if (u_.mouse_event) u_.mouse_event(flags, dx, dy, data, extra);
  }
  void sleep(double seconds) override {
    // Rounds to the nearest millisecond: 0.25 gives 250 and 0.0006 gives 1. The test for a
    // positive value also keeps negative numbers out of the unsigned DWORD.
    if (k_.Sleep && seconds > 0) k_.Sleep(static_cast<DWORD>(seconds * 1000 + 0.5));
  }

  std::u16string app_user_model_id(WindowHandle h) override {
    // shell32 and ole32 are looked up on first use and kept loaded.
    static const auto get = bind<GetPropertyStoreForWindowFn>(LoadLibraryW(L"shell32.dll"), "SHGetPropertyStoreForWindow");
    static const auto clear = bind<PropVariantClearFn>(LoadLibraryW(L"ole32.dll"), "PropVariantClear");
    // Checked before anything is acquired, so this return has nothing to release. Without
    // PropVariantClear the value read below could not be freed.
    if (!get || !clear || !h) return {};
    IPropertyStore* store = nullptr;
    if (FAILED(get(hwnd(h), __uuidof(IPropertyStore), reinterpret_cast<void**>(&store))) || !store) return {};
    PROPVARIANT value;
    // Starts the value as empty, so that clearing it below is valid even when GetValue fails.
    PropVariantInit(&value);
    std::u16string id;
    // A window without an ID yields an empty value rather than a string, and id then stays "".
    if (SUCCEEDED(store->GetValue(kAppUserModelId, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
      id = reinterpret_cast<const char16_t*>(value.pwszVal);
    // Frees the string the store handed out, so it must come after the copy into id.
    clear(&value);
    store->Release();
    return id;
  }

  void make_dpi_aware() override {
    // shcore is looked up only here, and kept loaded once found.
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    // Where this function exists its result is final, and the older call below is not tried even
    // after a refusal.
    if (auto set = bind<SetProcessDpiAwarenessFn>(shcore, "SetProcessDpiAwareness")) {
      set(2);  // per monitor; a refusal (awareness already set) ends it like success
      return;
    }
    // The fallback makes the process aware of one system-wide DPI only, not of each monitor's.
    if (u_.SetProcessDPIAware) u_.SetProcessDPIAware();
  }

 private:
  User32 u_;
  Kernel32 k_;
};

}  // namespace

Desktop& system_desktop() {
  // Built on the first call, which loads user32 and kernel32; later calls return the same object.
  // Callers hold a reference and never own it.
  static Win32Desktop desktop;
  return desktop;
}

// Passes explicit lengths, so the view needs no terminating zero. Input and output have the same
// size: "CHROME.EXE" is 10 units in and 10 out. A failed mapping returns 0, which differs from n,
// and the text comes back unchanged.
std::u16string unicode_lower(std::u16string_view s) {
  // LCMapStringEx rejects a length of 0, so empty text is answered first.
  if (s.empty()) return {};
  const int n = static_cast<int>(s.size());
  std::u16string out(s.size(), u'\0');
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, reinterpret_cast<const wchar_t*>(s.data()), n,
                                wide(out.data()), n, nullptr, nullptr, 0);
  if (got != n) return std::u16string(s);  // lower-casing never changes the length
  return out;
}

}  // namespace platform
