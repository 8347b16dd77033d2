// The Windows side run for real, under wine (scripts/test-wine.sh): window automation against
// the Chrome stand-in (chrome_standin.cpp), and the platform layer's other Windows code
// (the proxy from the registry, the command search, Chrome's paths, starting a program, the
// update's code signature).
//
//   wine_tests.exe WORK STANDIN SIGNED   WORK: an empty folder; STANDIN: chrome_standin.exe;
//   SIGNED: the signed programs and their test root that test-wine.sh made
// Prints one line per failed check and "N passed, N failed"; exit status 1 when any failed.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser_paths.h"
#include "platform/command_search.h"
#include "platform/foreground.h"
#include "platform/program_dir.h"
#include "platform/signature.h"
#include "platform/system_proxy.h"
#include "winutil/winutil.h"

namespace {

int g_passed = 0, g_failed = 0;
std::string g_section;

std::string utf8(std::u16string_view w) {
  if (w.empty()) return {};
  const wchar_t* p = reinterpret_cast<const wchar_t*>(w.data());
  int n = WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, p, static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
std::string utf8(const std::wstring& w) { return utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size())); }

template <typename T>
std::string show(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) return "\"" + v + "\"";
  else if constexpr (std::is_same_v<T, std::u16string>) return "\"" + utf8(v) + "\"";
  else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
  else if constexpr (std::is_same_v<T, winutil::ScreenRect>)
    return "(" + std::to_string(v.left) + ", " + std::to_string(v.top) + ", " + std::to_string(v.right) + ", " +
           std::to_string(v.bottom) + ")";
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return v ? show(*v) : "none";
  else if constexpr (std::is_same_v<T, platform::Signature>)
    return v == platform::Signature::valid ? "valid" : v == platform::Signature::invalid ? "invalid" : "unsupported";
  else return std::to_string(v);
}

void check(bool ok, const std::string& what, int line) {
  if (ok) {
    ++g_passed;
    return;
  }
  ++g_failed;
  std::printf("FAILED [%s] line %d: %s\n", g_section.c_str(), line, what.c_str());
  std::fflush(stdout);
}

#define CHECK(cond) check((cond), #cond, __LINE__)
#define CHECK_EQ(a, b)                                                                             \
  do {                                                                                             \
    const auto va = (a);                                                                           \
    const decltype(va) vb = (b);                                                                   \
    check(va == vb, std::string(#a " == " #b ": ") + show(va) + " vs " + show(vb), __LINE__); \
  } while (0)

// Polls until cond holds, at most seconds long.
bool wait_for(const std::function<bool()>& cond, double seconds = 15) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(50);
  }
  return cond();
}

std::vector<std::string> read_lines(const std::wstring& path) {
  std::vector<std::string> out;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return out;
  std::string all;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) all.append(buf, got);
  CloseHandle(f);
  std::istringstream s(all);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

struct Child {
  PROCESS_INFORMATION pi{};
  DWORD pid() const { return pi.dwProcessId; }
};

Child start(const std::wstring& exe, const std::wstring& args) {
  Child c;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &c.pi))
    std::printf("cannot start %s (%lu)\n", utf8(exe).c_str(), GetLastError());
  return c;
}

void finish(Child& c, HWND main) {
  if (main) PostMessageW(main, WM_CLOSE, 0, 0);
  if (c.pi.hProcess) {
    if (WaitForSingleObject(c.pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(c.pi.hProcess, 1);
    CloseHandle(c.pi.hProcess);
    CloseHandle(c.pi.hThread);
  }
}

HWND hwnd(winutil::Hwnd h) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h)); }

// Lines of the log from index `from` on that start with prefix.
std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& prefix, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
  return out;
}

LRESULT CALLBACK own_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 1) return static_cast<LRESULT>(0x123456789ABLL);
  return DefWindowProcW(h, msg, wp, lp);
}

// --- this process's own windows: identity queries, the wide result of a sent message ---
void own_windows() {
  g_section = "own windows";
  WNDCLASSW wc{};
  wc.lpfnWndProc = own_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"BoardliftTestWindow";
  RegisterClassW(&wc);
  const std::wstring long_title(600, L'x');
  HWND own = CreateWindowExW(0, wc.lpszClassName, long_title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                             nullptr, wc.hInstance, nullptr);
  const winutil::Hwnd h = reinterpret_cast<std::uintptr_t>(own);
  CHECK_EQ(winutil::_text(h), std::u16string(511, u'x'));
  CHECK_EQ(winutil::_cls(h), std::u16string(u"BoardliftTestWindow"));
  CHECK_EQ(winutil::_pid(h), GetCurrentProcessId());
  CHECK_EQ(winutil::own_pid(), GetCurrentProcessId());
  const std::u16string image = winutil::_image(GetCurrentProcessId());
  CHECK(image.size() > 15 && image.substr(image.size() - 15) == u"\\wine_tests.exe");
  CHECK_EQ(winutil::_image(0), std::u16string());
  CHECK_EQ(winutil::desktop().send_message(h, WM_APP + 1, 0, 0), static_cast<std::intptr_t>(0x123456789ABLL));
  CHECK_EQ(winutil::desktop().get_dlg_item(h, 1), winutil::Hwnd{0});
  CHECK_EQ(winutil::user32.GetDpiForWindow(h), 96u);
  CHECK(winutil::user32.IsWindow(h));
  winutil::make_dpi_aware();
  winutil::make_dpi_aware();  // a second call changes nothing and reports nothing
  DestroyWindow(own);
  CHECK(!winutil::user32.IsWindow(h));
  CHECK_EQ(winutil::_text(h), std::u16string());
  CHECK_EQ(winutil::_cls(h), std::u16string());
  CHECK_EQ(winutil::_pid(h), 0u);
  CHECK_EQ(winutil::rect(h), (winutil::ScreenRect{0, 0, 0, 0}));
  CHECK(winutil::children(h).empty());
  CHECK(!winutil::is_maximized(h));
  CHECK_EQ(platform::unicode_lower(u"C:\\Program Files\\ÄPPS\\Chrome.EXE ΣΑΣ"),
           std::u16string(u"c:\\program files\\äpps\\chrome.exe σασ"));
}

// --- Chrome's windows: the stand-in and another program ---
void chrome_windows(const std::wstring& work, const std::wstring& standin) {
  g_section = "chrome";
  const std::wstring app = work + L"\\Google\\Chrome\\Application";
  const std::wstring chrome_exe = app + L"\\Chrome.exe";  // capitals: the image test is on the lower-cased path
  const std::wstring other_exe = work + L"\\other.exe";
  CreateDirectoryW((work + L"\\Google").c_str(), nullptr);
  CreateDirectoryW((work + L"\\Google\\Chrome").c_str(), nullptr);
  CreateDirectoryW(app.c_str(), nullptr);
  CopyFileW(standin.c_str(), chrome_exe.c_str(), FALSE);
  CopyFileW(standin.c_str(), other_exe.c_str(), FALSE);
  const std::wstring log = work + L"\\chrome.log", other_log = work + L"\\other.log";

  CHECK_EQ(winutil::find_chrome_window(u""), winutil::Hwnd{0});
  Child chrome = start(chrome_exe, L"--log \"" + log + L"\"");
  winutil::Hwnd main = 0;
  CHECK(wait_for([&] { return (main = winutil::find_chrome_window(u"EXTENSIONS")) != 0; }));
  CHECK(wait_for([&] { return !lines_with(read_lines(log), "ready").empty(); }));
  if (!main) return finish(chrome, nullptr);
  CHECK_EQ(winutil::_cls(main), std::u16string(u"Chrome_WidgetWin_1"));
  CHECK_EQ(winutil::_text(main), std::u16string(u"Extensions - Google Chrome"));
  CHECK_EQ(winutil::_pid(main), static_cast<std::uint32_t>(chrome.pid()));
  const std::u16string image = winutil::_image(chrome.pid());
  CHECK(image.find(u"\\google\\chrome\\application\\chrome.exe") != std::u16string::npos);
  CHECK_EQ(platform::unicode_lower(image), image);
  CHECK_EQ(lines_with(read_lines(log), "ready").at(0), "ready main=" + std::to_string(main));
  CHECK(winutil::has_address_bar(main));
  // wine keeps no taskbar identity of windows (its property store of a window is a stub)
  CHECK_EQ(winutil::desktop().app_user_model_id(main), std::u16string());

  // the page area: the larger of the two, as the stand-in measured it
  auto logged_page = [&] {
    const auto pages = lines_with(read_lines(log), "page ");
    winutil::ScreenRect r{};
    if (!pages.empty()) std::sscanf(pages.back().c_str(), "page %d %d %d %d", &r.left, &r.top, &r.right, &r.bottom);
    return r;
  };
  const auto page = winutil::page_rect(main);
  CHECK(page.has_value());
  if (page) CHECK_EQ(*page, logged_page());
  CHECK_EQ(winutil::children(main).size(), 3u);
  CHECK_EQ(winutil::page_rect(winutil::children(main).at(0)).has_value(), true);  // the small one, in its frame

  // another program's window of Chrome's class is told apart by its process
  Child other = start(other_exe, L"--log \"" + other_log + L"\" --other");
  winutil::Hwnd foreign = 0;
  CHECK(wait_for([&] {
    for (winutil::Hwnd h : winutil::top_windows())
      if (winutil::_text(h) == u"Extensions - Other Program") foreign = h;
    return foreign != 0;
  }));
  CHECK_EQ(winutil::find_chrome_window(u""), main);
  CHECK_EQ(winutil::find_chrome_window(u"", u"other.exe"), foreign);

  // the other program in front: not Chrome; then Chrome wins the front back
  CHECK(winutil::bring_to_front(foreign));
  CHECK(wait_for([&] { return winutil::user32.GetForegroundWindow() == foreign; }, 3));
  CHECK_EQ(winutil::foreground_chrome(), winutil::Hwnd{0});
  CHECK(!winutil::foreground_is_ours_or_chrome());
  const size_t before_refused = read_lines(log).size();
  CHECK(!winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  Sleep(300);
  CHECK(lines_with(read_lines(log), "char ", before_refused).empty());
  CHECK(winutil::bring_to_front(main));
  CHECK_EQ(winutil::user32.GetForegroundWindow(), main);
  CHECK_EQ(winutil::foreground_chrome(), main);
  CHECK(winutil::foreground_is_ours_or_chrome());

  // maximised, and the page measured again
  CHECK(!winutil::is_maximized(main));
  const winutil::ScreenRect restored = winutil::rect(main);
  winutil::maximize(main);
  CHECK(wait_for([&] { return winutil::is_maximized(main); }, 5));
  CHECK(wait_for([&] { return winutil::page_rect(main) == logged_page(); }, 5));
  CHECK(!(winutil::rect(main) == restored));
  CHECK(winutil::bring_to_front(main));

  // Ctrl+L, the address, Enter: as keystrokes, in that order
  const std::u16string url = u"chrome://extensions/?id=ab&x=é";
  const size_t before_typing = read_lines(log).size();
  CHECK(winutil::type_url_in_foreground_chrome(url));
  CHECK(wait_for([&] { return !lines_with(read_lines(log), "up 13", before_typing).empty(); }, 5));
  {
    const auto lines = read_lines(log);
    std::vector<std::string> keys;
    std::u16string chars;
    for (size_t i = before_typing; i < lines.size(); ++i) {
      unsigned v = 0;
      if (std::sscanf(lines[i].c_str(), "char U+%X", &v) == 1) {
        if (v >= 0x20) chars += static_cast<char16_t>(v);  // Ctrl+L and Enter make control characters
      }
      else if ((lines[i].rfind("down ", 0) == 0 || lines[i].rfind("up ", 0) == 0) && lines[i] != "down 231" &&
               lines[i] != "up 231")  // VK_PACKET carries the typed characters
        keys.push_back(lines[i]);
    }
    CHECK_EQ(chars, url);
    const std::vector<std::string> expected = {"down 17", "down 76", "up 76", "up 17", "down 13", "up 13"};
    CHECK(keys == expected);
    if (keys != expected)
      for (const auto& k : keys) std::printf("  key line: %s\n", k.c_str());
  }

  // a click at a page point (fractions cut off), the cursor put back; it opens the dialog
  const auto pg = winutil::page_rect(main).value_or(winutil::ScreenRect{});
  const double cx = pg.left + 85.75, cy = pg.top + 84.5;
  POINT start_cursor{};
  SetCursorPos(5, 5);
  GetCursorPos(&start_cursor);
  const size_t before_click = read_lines(log).size();
  winutil::click_screen(cx, cy);
  CHECK(wait_for([&] { return !lines_with(read_lines(log), "click ", before_click).empty(); }, 5));
  {
    const auto clicks = lines_with(read_lines(log), "click ", before_click);
    CHECK_EQ(clicks.empty() ? std::string() : clicks[0],
             "click " + std::to_string(static_cast<int>(cx)) + " " + std::to_string(static_cast<int>(cy)));
  }
  POINT after{};
  GetCursorPos(&after);
  CHECK_EQ(after.x, start_cursor.x);
  CHECK_EQ(after.y, start_cursor.y);

  // the folder dialog: found, filled by WM_SETTEXT, brought to the front (it is not: Chrome's
  // window is), confirmed by a posted BM_CLICK
  winutil::Hwnd dialog = 0;
  CHECK(wait_for([&] { return (dialog = winutil::find_chrome_dialog()) != 0; }, 5));
  CHECK_EQ(winutil::find_chrome_dialog(u"other.exe"), winutil::Hwnd{0});
  if (dialog) {
    CHECK_EQ(winutil::_cls(dialog), std::u16string(u"#32770"));
    CHECK_EQ(winutil::_pid(dialog), static_cast<std::uint32_t>(chrome.pid()));
    CHECK(winutil::bring_to_front(main));
    CHECK(wait_for([&] { return winutil::user32.GetForegroundWindow() == main; }, 3));
    const std::u16string folder = u"C:\\Users\\Test User\\Documents\\Olvenstra Helper ✓ & \"co\"";
    CHECK(winutil::fill_folder_dialog(dialog, folder));
    CHECK(wait_for([&] { return !lines_with(read_lines(log), "ok ").empty(); }, 5));
    const auto oks = lines_with(read_lines(log), "ok ");
    CHECK_EQ(oks.empty() ? std::string() : oks[0], "ok " + utf8(folder));
    CHECK(wait_for([&] { return winutil::find_chrome_dialog() == 0; }, 5));
    CHECK(!winutil::user32.IsWindow(dialog));
    CHECK(!winutil::fill_folder_dialog(dialog, u"C:\\x"));  // gone: no name box
  }
  CHECK(winutil::user32.IsWindow(main));
  finish(other, hwnd(foreign));
  finish(chrome, hwnd(main));
  CHECK(wait_for([&] { return !winutil::user32.IsWindow(main); }, 5));
  CHECK_EQ(winutil::find_chrome_window(u""), winutil::Hwnd{0});
}

// --- a Chrome window without an address bar: DevTools on its own gets nothing typed ---
void devtools_window(const std::wstring& work) {
  g_section = "devtools";
  const std::wstring chrome_exe = work + L"\\Google\\Chrome\\Application\\Chrome.exe";
  const std::wstring log = work + L"\\devtools.log";
  Child devtools = start(chrome_exe, L"--log \"" + log + L"\" --title \"DevTools - chrome://extensions/\"");
  winutil::Hwnd w = 0;
  CHECK(wait_for([&] { return (w = winutil::find_chrome_window(u"devtools - ")) != 0; }));
  if (!w) return finish(devtools, nullptr);
  CHECK(winutil::bring_to_front(w));
  CHECK_EQ(winutil::foreground_chrome(), w);
  CHECK(!winutil::has_address_bar(w));
  const size_t before = read_lines(log).size();
  CHECK(!winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  Sleep(300);
  CHECK(lines_with(read_lines(log), "char ", before).empty());
  CHECK(lines_with(read_lines(log), "down ", before).empty());
  finish(devtools, hwnd(w));
}

// Sets (or with nullptr removes) a variable in both the C runtime's table and the process's block.
void set_env(const wchar_t* name, const wchar_t* value) {
  _wputenv_s(name, value ? value : L"");
  SetEnvironmentVariableW(name, value);
}

// --- the proxy of the Internet settings (written by wine's reg before this runs) ---
void proxy() {
  g_section = "proxy";
  for (const wchar_t* n : {L"http_proxy", L"https_proxy", L"all_proxy", L"ftp_proxy", L"no_proxy", L"socks_proxy"})
    set_env(n, nullptr);
  const std::string server = "http=127.0.0.1:3128;https=127.0.0.1:3129;socks=127.0.0.1:1080";
  const platform::ProxyTable table = platform::system_proxies();
  CHECK(table == platform::proxies_from_internet_settings(true, server));
  CHECK_EQ(table.count("http") ? table.at("http") : std::string(), std::string("http://127.0.0.1:3128"));
  CHECK_EQ(table.count("https") ? table.at("https") : std::string(), std::string("http://127.0.0.1:3129"));

  // the environment wins over the registry
  set_env(L"HTTPS_PROXY", L"http://127.0.0.1:8080");
  const platform::ProxyTable from_env = platform::system_proxies();
  CHECK(from_env == (platform::ProxyTable{{"https", "http://127.0.0.1:8080"}}));
  set_env(L"HTTPS_PROXY", nullptr);

  // switched off in the settings: no proxy
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                KEY_READ | KEY_WRITE, &key);
  DWORD off = 0, on = 1;
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  CHECK(platform::system_proxies().empty());
  RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  const std::wstring single = L"127.0.0.1:3128";
  RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(single.c_str()),
                 static_cast<DWORD>((single.size() + 1) * sizeof(wchar_t)));
  const platform::ProxyTable one = platform::system_proxies();
  CHECK(one == (platform::ProxyTable{{"http", "http://127.0.0.1:3128"},
                                     {"https", "http://127.0.0.1:3128"},
                                     {"ftp", "http://127.0.0.1:3128"}}));
  RegCloseKey(key);
}

void touch(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(f);
}

// --- the command search: PATH's order, PATHEXT's order, never a batch file ---
void command_search(const std::wstring& work) {
  g_section = "command search";
  const std::wstring root = work + L"\\cmd", a = root + L"\\a", b = root + L"\\b b", cur = root + L"\\cur";
  for (const auto& d : {root, a, b, cur}) CreateDirectoryW(d.c_str(), nullptr);
  touch(a + L"\\tool.bat");
  touch(a + L"\\batonly.bat");
  touch(a + L"\\batonly.cmd");
  touch(b + L"\\tool.exe");
  touch(b + L"\\tool.com");
  touch(cur + L"\\here.exe");
  touch(b + L"\\here.exe");
  SetCurrentDirectoryW(cur.c_str());
  set_env(L"PATH", (a + L";\"" + b + L"\"").c_str());
  struct Case {
    const wchar_t* pathext;
    std::string name;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases = {
      // the extension is written as PATHEXT has it
      {L".COM;.EXE;.BAT;.CMD", "tool", utf8(b) + "\\tool.COM"},
      {L".EXE;.COM", "tool", utf8(b) + "\\tool.EXE"},
      {L".bat;.exe", "tool", utf8(b) + "\\tool.exe"},  // the batch file in an earlier folder is never taken
      {L".BAT;.CMD", "batonly", std::nullopt},
      {L".EXE", "here", ".\\here.EXE"},  // the current folder first
      {L".EXE", "missing", std::nullopt},
  };
  for (const auto& c : cases) {
    set_env(L"PATHEXT", c.pathext);
    CHECK_EQ(platform::find_command(c.name), c.found);
  }
  set_env(L"PATHEXT", nullptr);
  CHECK_EQ(platform::find_command("tool"), std::optional<std::string>(utf8(b) + "\\tool.COM"));
  CHECK_EQ(platform::no_window_creation_flags(), static_cast<unsigned long>(CREATE_NO_WINDOW));
}

// --- Chrome's folders from the environment ---
void browser_paths() {
  g_section = "browser paths";
  set_env(L"LOCALAPPDATA", L"C:\\Users\\Zoë\\AppData\\Local");
  set_env(L"PROGRAMFILES", L"D:\\Programs");
  set_env(L"PROGRAMFILES(X86)", nullptr);
  const platform::ChromeInstall c = platform::chrome_install();
  CHECK_EQ(c.local, std::string("C:\\Users\\Zoë\\AppData\\Local"));
  CHECK_EQ(c.root, std::string("C:\\Users\\Zoë\\AppData\\Local\\Google\\Chrome\\User Data"));
  const std::vector<std::string> exe = {"D:\\Programs\\Google\\Chrome\\Application\\chrome.exe",
                                        "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe",
                                        "C:\\Users\\Zoë\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"};
  CHECK(c.exe == exe);
  set_env(L"LOCALAPPDATA", nullptr);
  set_env(L"USERPROFILE", L"C:\\Users\\Zoë");
  CHECK_EQ(platform::chrome_install().root, std::string("C:\\Users\\Zoë\\Google\\Chrome\\User Data"));
  CHECK_EQ(platform::path_compare_form("C:\\Users\\ZOË\\a\\..\\Helper/"), std::string("c:\\users\\zoë\\helper"));
}

// --- a child started by CreateProcessW gets exactly its arguments ---
void spawn(const std::wstring& work, const std::wstring& standin) {
  g_section = "spawn";
  const std::wstring echo = work + L"\\echo dir\\echo.exe", out = work + L"\\args.txt";
  CreateDirectoryW((work + L"\\echo dir").c_str(), nullptr);
  CopyFileW(standin.c_str(), echo.c_str(), FALSE);
  const std::vector<std::string> args = {"plain",
                                         "with blanks  inside",
                                         "",
                                         "quote\"inside",
                                         "\"quoted\"",
                                         "trailing\\",
                                         "blank and trailing\\",
                                         "\\\\server\\share\\",
                                         "a\\\\\"b",
                                         "tab\there",
                                         "ünïcødé ✓ فارسی",
                                         "https://127.0.0.1:8443/?a=1&b=2|x^y",
                                         "--profile-directory=Profile 1"};
  std::vector<std::string> argv = {utf8(echo), "--args-to", utf8(out)};
  argv.insert(argv.end(), args.begin(), args.end());
  DeleteFileW(out.c_str());
  std::shared_ptr<const platform::StartWatch> watch;
  try {
    watch = platform::spawn_detached(argv);
  } catch (const std::exception& e) {
    check(false, std::string("spawn_detached threw: ") + e.what(), __LINE__);
    return;
  }
  CHECK(wait_for([&] { return read_lines(out).size() >= args.size(); }, 10));
  // It ended with exit code 0: no failure. One that ends at once with another code is one.
  Sleep(500);
  CHECK(watch && !watch->failure());
  try {
    const auto failing = platform::spawn_detached({utf8(echo), "--exit", "3"});
    CHECK(wait_for([&] { return failing->failure().has_value(); }, 10));
    if (const auto f = failing->failure()) CHECK_EQ(f->end, std::string("exit code 3"));
  } catch (const std::exception& e) {
    check(false, std::string("spawn_detached threw: ") + e.what(), __LINE__);
  }
  Sleep(200);
  // "<length>:<text>" lines; a text may hold no line break here
  const auto lines = read_lines(out);
  CHECK_EQ(lines.size(), args.size());
  for (size_t i = 0; i < args.size() && i < lines.size(); ++i)
    CHECK_EQ(lines[i], std::to_string(args[i].size()) + ":" + args[i]);
  bool threw = false;
  try {
    platform::spawn_detached({utf8(work) + "\\no such program.exe"});
  } catch (const std::system_error&) {
    threw = true;
  }
  CHECK(threw);
}

// --- taking the foreground (platform/foreground.h) with the real calls ---
// The real calls, each one also written to a log, so the path taken can be checked.
class LoggedForeground : public platform::ForegroundCalls {
 public:
  explicit LoggedForeground(platform::ForegroundCalls& real) : real_(real) {}
  std::vector<std::string> log;
  void show_window(platform::WindowHandle w, int cmd) override { log.push_back("show"); real_.show_window(w, cmd); }
  void bring_window_to_top(platform::WindowHandle w) override { log.push_back("top"); real_.bring_window_to_top(w); }
  platform::WindowHandle get_foreground_window() override { log.push_back("getfg"); return real_.get_foreground_window(); }
  void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags, std::uintptr_t extra) override {
    log.push_back("key");
    real_.keybd_event(vk, scan, flags, extra);
  }
  std::uint32_t get_window_thread_process_id(platform::WindowHandle w) override {
    log.push_back("thread_of");
    return real_.get_window_thread_process_id(w);
  }
  std::uint32_t get_current_thread_id() override { log.push_back("own_thread"); return real_.get_current_thread_id(); }
  void attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    log.push_back(attach ? "attach" : "detach");
    real_.attach_thread_input(from, to, attach);
  }
  void set_foreground_window(platform::WindowHandle w) override { log.push_back("setfg"); real_.set_foreground_window(w); }
  void set_focus(platform::WindowHandle w) override { log.push_back("focus"); real_.set_focus(w); }
  void switch_to_this_window(platform::WindowHandle w, bool alt_tab) override {
    log.push_back("switch");
    real_.switch_to_this_window(w, alt_tab);
  }

 private:
  platform::ForegroundCalls& real_;
};

HWND plain_window(const wchar_t* title, int x) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"BoardliftFrontTest";
  RegisterClassW(&wc);  // fails harmlessly once registered
  HWND h = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, x, 60, 320, 220, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(h, SW_SHOW);
  return h;
}

void foreground() {
  g_section = "foreground";
  platform::ForegroundCalls* real = platform::system_foreground_calls();
  CHECK(real != nullptr);
  if (!real) return;
  HWND mine = plain_window(L"mine", 40);
  wait_for([&] { return IsWindowVisible(mine) != FALSE; }, 3);
  const auto handle = reinterpret_cast<platform::WindowHandle>(mine);

  // our window already in front: no Alt taps
  SetForegroundWindow(mine);
  wait_for([&] { return GetForegroundWindow() == mine; }, 3);
  LoggedForeground in_front(*real);
  platform::take_foreground(in_front, handle);
  CHECK_EQ(lines_with(in_front.log, "key").size(), size_t{0});
  CHECK(GetForegroundWindow() == mine);

  // a window of another thread in front: ours ends in front
  HWND theirs = nullptr;
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    theirs = plain_window(L"theirs", 420);
    SetForegroundWindow(theirs);
    while (WaitForSingleObject(stop, 10) == WAIT_TIMEOUT) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    DestroyWindow(theirs);
  });
  CHECK(wait_for([&] { return theirs && GetForegroundWindow() == theirs; }, 5));
  LoggedForeground from_other(*real);
  platform::take_foreground(from_other, handle);
  CHECK(wait_for([&] { return GetForegroundWindow() == mine; }, 3));
  // wine lets ShowWindow take the foreground already; where it does not, the attach path runs
  // and always detaches again
  CHECK_EQ(lines_with(from_other.log, "attach").size(), lines_with(from_other.log, "detach").size());
  CHECK_EQ(from_other.log.at(0), std::string("show"));
  CHECK_EQ(from_other.log.back() == "setfg" || from_other.log.back() == "getfg" ||
               from_other.log.back() == "switch",
           true);
  SetEvent(stop);
  other.join();
  CloseHandle(stop);
  DestroyWindow(mine);
}

}  // namespace

// The program folder is the folder of the running executable, as a plain drive path; the
// application user model ID reaches the shell.
void program_folder() {
  g_section = "program folder";
  const std::string dir = platform::program_dir();
  CHECK(!dir.empty());
  CHECK(dir.rfind("\\\\?\\", 0) != 0);
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::string want = utf8(std::wstring(exe));
  want = want.substr(0, want.find_last_of("\\/"));
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  CHECK_EQ(lower(dir), lower(want));
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, dir.data(), static_cast<int>(dir.size()), nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, dir.data(), static_cast<int>(dir.size()), wide.data(), static_cast<int>(wide.size()));
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  CHECK(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));

  platform::set_app_user_model_id("Olvenstra.Boardlift");
  using GetId = HRESULT(WINAPI*)(PWSTR*);
  auto get = reinterpret_cast<GetId>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"shell32.dll"), "GetCurrentProcessExplicitAppUserModelID")));
  PWSTR id = nullptr;
  if (get && SUCCEEDED(get(&id)) && id) {
    CHECK_EQ(utf8(std::wstring(id)), std::string("Olvenstra.Boardlift"));
    CoTaskMemFree(id);
  }
}

// --- a downloaded update held from its check until its start: nothing changes it meanwhile ---
void held_update(const std::wstring& signed_dir, const std::wstring& work) {
  g_section = "held update";
  using platform::Signature;
  const std::wstring dir = work + L"\\held", setup = dir + L"\\SETUP.EXE", other = dir + L"\\other.exe";
  const std::wstring ran = dir + L"\\ran.txt";
  CreateDirectoryW(dir.c_str(), nullptr);
  CHECK(CopyFileW((signed_dir + L"\\publisher.exe").c_str(), setup.c_str(), FALSE));
  CHECK(CopyFileW((signed_dir + L"\\unsigned.exe").c_str(), other.c_str(), FALSE));
  {
    platform::HeldFile held(utf8(setup));
    CHECK(held.held());
    // read through the hold, as often as asked
    CHECK_EQ(held.check_signature("Someone Else"), Signature::invalid);
    CHECK_EQ(held.check_signature("Olvenstra"), Signature::valid);
    // no writer, replacement, rename or removal gets through
    const HANDLE writer = CreateFileW(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    CHECK(writer == INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    CHECK(!MoveFileExW(other.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING));
    CHECK(!MoveFileExW(setup.c_str(), (dir + L"\\moved.exe").c_str(), 0));
    CHECK(!DeleteFileW(setup.c_str()));
    // the shell's open action starts it while it is held
    const std::wstring args = L"--args-to \"" + ran + L"\" held";
    const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, setup.c_str(), args.c_str(), nullptr, SW_SHOWNORMAL));
    CHECK(code > 32);
    CHECK(wait_for([&] { return !read_lines(ran).empty(); }, 10));
    CHECK_EQ(read_lines(ran).empty() ? std::string() : read_lines(ran)[0], std::string("4:held"));
    held.release();
    CHECK(!held.held());
    CHECK_EQ(held.check_signature("Olvenstra"), Signature::invalid);
  }
  // let go, it is an ordinary file again (once the program that ran from it has ended)
  CHECK(wait_for([&] { return MoveFileExW(other.c_str(), setup.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }, 10));
  {
    platform::HeldFile held(utf8(setup));
    CHECK_EQ(held.check_signature("Olvenstra"), Signature::invalid);  // now the unsigned program
  }
  // a file that something has open for writing cannot be held, nor one that is not there
  const HANDLE writer = CreateFileW(setup.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  CHECK(writer != INVALID_HANDLE_VALUE);
  {
    platform::HeldFile busy(utf8(setup));
    CHECK(!busy.held());
    CHECK_EQ(busy.check_signature("Olvenstra"), Signature::invalid);
  }
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  CHECK(!platform::HeldFile(utf8(dir + L"\\missing.exe")).held());
}

// --- the update's code signature: a chain the system trusts, signed by the publisher, intact ---
void signatures(const std::wstring& dir, const std::wstring& work) {
  g_section = "signature";
  const std::string d = utf8(dir);
  using platform::Signature;
  struct Case {
    const char* file;
    const char* publisher;
    Signature want;
  };
  const std::vector<Case> cases = {
      {"publisher.exe", "Olvenstra", Signature::valid},
      {"other.exe", "Olvenstra", Signature::invalid},  // a trusted chain, but another vendor's
      {"other.exe", "Someone Else", Signature::valid},
      {"tampered.exe", "Olvenstra", Signature::invalid},
      {"unsigned.exe", "Olvenstra", Signature::invalid},
      {"missing.exe", "Olvenstra", Signature::invalid},
      {"publisher.exe", "olvenstra", Signature::invalid},  // the name to the character
      {"publisher.exe", "Olvenstra ", Signature::invalid},
      {"publisher.exe", "Olven", Signature::invalid},
      {"publisher.exe", "", Signature::invalid},
      {"accented.exe", "Olvenstra Zoë ✓", Signature::valid},
      {"accented.exe", "Olvenstra", Signature::invalid},
  };

  // The test root, trusted by this wine user only while the checks run. (Wine's trust provider
  // accepts a chain to a root outside the store as well, so an untrusted root is not a case here.)
  std::ifstream in(std::filesystem::path(dir + L"\\root.pem"), std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<BYTE> der(pem.size());
  DWORD n = static_cast<DWORD>(der.size());
  g_section = "signature";
  CHECK(CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &n, nullptr, nullptr));
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  PCCERT_CONTEXT added = nullptr;
  CHECK(root && CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), n,
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &added));
  for (const auto& c : cases) {
    g_section = std::string("signature ") + c.file + " by \"" + c.publisher + "\"";
    CHECK_EQ(platform::check_signature(d + "\\" + c.file, c.publisher), c.want);
  }
  held_update(dir, work);
  if (added) CertDeleteCertificateFromStore(added);
  if (root) CertCloseStore(root, 0);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::printf("usage: wine_tests.exe WORK STANDIN SIGNED\n");
    return 2;
  }
  const std::wstring work = argv[1], standin = argv[2], signed_dir = argv[3];
  CHECK_EQ(winutil::desktop().kind(), std::string("win32"));
  own_windows();
  chrome_windows(work, standin);
  devtools_window(work);
  proxy();
  command_search(work);
  browser_paths();
  spawn(work, standin);
  foreground();
  program_folder();
  signatures(signed_dir, work);
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed ? 1 : 0;
}
