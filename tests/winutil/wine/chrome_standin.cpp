// A stand-in for Chrome on Windows, run under wine by scripts/test-wine.sh: it makes windows of
// Chrome's classes and writes what they receive to a log, one line at a time.
//
//   chrome.exe --log FILE            the browser: a "Chrome_WidgetWin_1" window titled
//                                    "Extensions - Google Chrome" holding two page areas of class
//                                    "Chrome_RenderWidgetHostHWND" (the large one, and a small one
//                                    inside another child); a left click on the large one opens
//                                    the folder dialog, a "#32770" dialog with an "Edit" of id 1001,
//                                    the name box ("Edit", id 1152) and OK (id 1)
//   other.exe --log FILE --other     another program's window, also of class "Chrome_WidgetWin_1"
//   chrome.exe ... --title TEXT      the same with another title (a DevTools window, say)
//   echo.exe --args-to FILE ARGS...  writes each argument as "<length>:<text>" lines and ends
//   echo.exe --exit N                ends at once with exit code N (a Chrome that cannot start)
//
// Log lines: "ready main=HWND", "page L T R B" (the large page area after every layout),
// "down VK" / "up VK" (keys, including system keys), "char U+XXXX", "click X Y" (screen point),
// "dialog HWND", "ok TEXT" (the name box's text when OK is clicked), "cancel", "front".
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
HWND g_main = nullptr, g_page = nullptr, g_small = nullptr, g_dialog = nullptr;
bool g_other = false;
std::wstring g_title;

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

void log_line(const std::string& line) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  const std::string l = line + "\n";
  DWORD written = 0;
  WriteFile(g_log, l.data(), static_cast<DWORD>(l.size()), &written, nullptr);
}

std::string num(unsigned long long v) { return std::to_string(v); }

void log_page() {
  RECT r{};
  GetWindowRect(g_page, &r);
  log_line("page " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom));
}

// An in-memory dialog template: the folder dialog's controls in the order Chrome's has them.
std::vector<WORD> folder_dialog_template() {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const wchar_t* s) {
    for (; *s; ++s) t.push_back(*s);
    t.push_back(0);
  };
  auto align = [&] {
    if (t.size() % 2) t.push_back(0);
  };
  struct Item {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    WORD cls;  // 0x0080 button, 0x0081 edit
    const wchar_t* title;
  };
  const Item items[] = {
      {WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 14, 1001, 0x0081, L"path bar"},
      {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 30, 200, 14, 1152, 0x0081, L""},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 50, 60, 14, 1, 0x0080, L"Select Folder"},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 80, 50, 60, 14, 2, 0x0080, L"Cancel"},
  };
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE);  // style
  dword(0);                                                                  // extended style
  t.push_back(static_cast<WORD>(std::size(items)));
  t.push_back(40), t.push_back(40), t.push_back(230), t.push_back(80);  // x, y, cx, cy
  t.push_back(0);                                                       // no menu
  t.push_back(0);                                                       // the dialog class
  text(L"Select Extension Directory");
  for (const Item& it : items) {
    align();
    dword(it.style);
    dword(0);
    t.push_back(static_cast<WORD>(it.x)), t.push_back(static_cast<WORD>(it.y));
    t.push_back(static_cast<WORD>(it.cx)), t.push_back(static_cast<WORD>(it.cy));
    t.push_back(it.id);
    t.push_back(0xFFFF), t.push_back(it.cls);
    text(it.title);
    t.push_back(0);  // no creation data
  }
  return t;
}

INT_PTR CALLBACK dialog_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    if (LOWORD(wp) == IDOK) {
      wchar_t buf[1024] = {};
      GetDlgItemTextW(dlg, 1152, buf, 1024);
      log_line("ok " + utf8(buf));
    } else {
      log_line("cancel");
    }
    DestroyWindow(dlg);
    g_dialog = nullptr;
    return TRUE;
  }
  return FALSE;
}

void open_dialog() {
  if (g_dialog) return;
  static std::vector<WORD> tmpl = folder_dialog_template();
  g_dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                                        g_main, dialog_proc, 0);
  log_line("dialog " + num(reinterpret_cast<std::uintptr_t>(g_dialog)));
}

LRESULT CALLBACK page_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_LBUTTONDOWN) {
    POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    ClientToScreen(h, &p);
    log_line("click " + std::to_string(p.x) + " " + std::to_string(p.y));
    if (h == g_page && !g_other) open_dialog();
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK main_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      log_line("down " + num(wp));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      log_line("up " + num(wp));
      break;
    case WM_CHAR: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "char U+%04X", static_cast<unsigned>(wp));
      log_line(buf);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) {
        SetFocus(h);
        log_line("front");
      }
      break;
    case WM_SIZE:
      if (g_page) {
        // the page fills the client area below an 80-pixel tool bar
        const int w = LOWORD(lp), ht = HIWORD(lp);
        MoveWindow(g_page, 0, 80, w, ht > 80 ? ht - 80 : 0, TRUE);
        log_page();
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

int echo_args(int argc, wchar_t** argv) {
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 2;
  std::string all;
  for (int i = 3; i < argc; ++i) {
    const std::string a = utf8(argv[i]);
    all += std::to_string(a.size()) + ":" + a + "\n";
  }
  DWORD written = 0;
  WriteFile(out, all.data(), static_cast<DWORD>(all.size()), &written, nullptr);
  CloseHandle(out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"--args-to") return echo_args(argc, argv);
  if (argc >= 3 && std::wstring(argv[1]) == L"--exit") return _wtoi(argv[2]);
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--log" && i + 1 < argc) {
      g_log = CreateFileW(argv[++i], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, 0, nullptr);
    } else if (a == L"--other") {
      g_other = true;
    } else if (a == L"--title" && i + 1 < argc) {
      g_title = argv[++i];
    }
  }
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW main_class{};
  main_class.lpfnWndProc = main_proc;
  main_class.hInstance = inst;
  main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  main_class.lpszClassName = L"Chrome_WidgetWin_1";
  RegisterClassW(&main_class);
  WNDCLASSW page_class = main_class;
  page_class.lpfnWndProc = page_proc;
  page_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  page_class.lpszClassName = L"Chrome_RenderWidgetHostHWND";
  RegisterClassW(&page_class);
  WNDCLASSW frame_class = main_class;
  frame_class.lpfnWndProc = DefWindowProcW;
  frame_class.lpszClassName = L"Intermediate D3D Window";
  RegisterClassW(&frame_class);

  const wchar_t* title = !g_title.empty() ? g_title.c_str() : g_other ? L"Extensions - Other Program"
                                                                      : L"Extensions - Google Chrome";
  const int x = g_other ? 300 : 100;
  g_main = CreateWindowExW(0, L"Chrome_WidgetWin_1", title, WS_OVERLAPPEDWINDOW, x, 100, 800, 600, nullptr, nullptr,
                           inst, nullptr);
  if (!g_other) {
    HWND frame = CreateWindowExW(0, L"Intermediate D3D Window", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 60, g_main,
                                 nullptr, inst, nullptr);
    g_small = CreateWindowExW(0, L"Chrome_RenderWidgetHostHWND", L"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 50, frame,
                              nullptr, inst, nullptr);
    g_page = CreateWindowExW(0, L"Chrome_RenderWidgetHostHWND", L"", WS_CHILD | WS_VISIBLE, 0, 80, 10, 10, g_main,
                             nullptr, inst, nullptr);
  }
  ShowWindow(g_main, SW_SHOWNORMAL);
  UpdateWindow(g_main);
  SetForegroundWindow(g_main);
  if (g_page) log_page();
  log_line("ready main=" + num(reinterpret_cast<std::uintptr_t>(g_main)));

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (g_dialog && IsDialogMessageW(g_dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
