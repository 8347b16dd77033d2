// Window automation on X11 against real Chromium (headful, under Xvfb with openbox: run by
// with_x.sh --wm, see CMakeLists.txt) and another program's window (xlogo). The page comes from
// a loopback server and reports what reaches it: the addresses typed, the clicks, the folder
// picked in its folder dialog.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/desktop_x11.h"
#include "support/http_server.h"
#include "support/test_util.h"
#include "winutil/winutil.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpServer;
using testsupport::Reply;
using winutil::Hwnd;

const fs::path kWrapper = fs::path(BOARDLIFT_SOURCE_DIR) / "tests/support/chromium/bin/chromium";

std::u16string u16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) out += static_cast<char16_t>(c);
    else if ((c >> 5) == 6) out += static_cast<char16_t>(((c & 0x1F) << 6) | (s[++i] & 0x3F));
    else {
      char16_t v = static_cast<char16_t>((c & 0x0F) << 12);
      v |= static_cast<char16_t>((s[++i] & 0x3F) << 6);
      v |= static_cast<char16_t>(s[++i] & 0x3F);
      out += v;
    }
  }
  return out;
}
std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool wait_for(const std::function<bool()>& cond, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return cond();
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::setpgid(0, 0);  // its own group, so that the test ends Chromium's helpers with it
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// SIGTERM to the group, SIGKILL after `seconds`. Chromium writes its profile on the way out,
// which takes longer on a busy machine.
void end(pid_t pid, double seconds = 5) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < seconds * 20; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// One X11 window of this test process with Chromium's WM_CLASS: a look-alike from a program that
// is not Chrome.
class LookAlike {
 public:
  LookAlike() {
    d_ = XOpenDisplay(nullptr);
    if (!d_) return;
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 600, 100, 300, 200, 0, 0, 0xffffff);
    XClassHint hint{const_cast<char*>("chromium-browser"), const_cast<char*>("Chromium-browser")};
    XSetClassHint(d_, w_, &hint);
    XStoreName(d_, w_, "Winutil page - Chromium");
    const long pid = ::getpid();
    XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(d_, w_);
    XSync(d_, False);
  }
  ~LookAlike() {
    if (d_) XCloseDisplay(d_);
  }
  Hwnd handle() const { return w_; }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

TEST(X11Desktop, WithoutAnX11DisplayThereIsNone) {
  // Wayland without X11, or no display at all: the system's desktop is then the null one.
  for (std::optional<std::string> display : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    testsupport::ScopedEnv env({{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::string("wayland-0")}});
    EXPECT_EQ(platform::x11_desktop(), nullptr);
  }
}

const char* kPage = R"(<!doctype html><meta charset="utf-8"><title>Winutil page</title>
<style>html,body{margin:0;height:100%;background:#fff} #pick{position:absolute;left:0;top:0;width:40%;height:100%}</style>
<input type="file" id="pick" webkitdirectory>
<script>
document.addEventListener('mousedown', e => fetch('/clicked?x=' + e.screenX + '&y=' + e.screenY + '&dpr=' + devicePixelRatio));
pick.addEventListener('change', () => {
  const names = [...pick.files].map(f => f.webkitRelativePath).sort();
  fetch('/picked?' + encodeURIComponent(JSON.stringify(names)));
});
</script>)";

// Fills Chrome's folder dialog as the wizard does: again, three fills at most, while it stays
// open (on a busy machine the chooser can still be taking in the typed folder when its accept
// button is pressed). A press on the wrong side of the dialog meets no button and never
// confirms it, however often it is made.
bool fill_until_gone(Hwnd dialog, const std::u16string& folder) {
  for (int fill = 0; fill < 3 && dialog; ++fill) {
    winutil::fill_folder_dialog(dialog, folder);
    if (wait_for([] { return winutil::find_chrome_dialog() == 0; }, 5)) return true;
    dialog = winutil::find_chrome_dialog();
  }
  return !dialog;
}

// Chrome's folder dialog goes, if one is open: Escape in it (the first may only close its
// location entry).
void close_dialog() {
  for (int i = 0; i < 4; ++i) {
    const Hwnd left = winutil::find_chrome_dialog();
    if (!left) break;
    winutil::bring_to_front(left);
    winutil::_send({winutil::_key(0x1B), winutil::_key(0x1B, 0, winutil::KEYEVENTF_KEYUP)});
    wait_for([] { return winutil::find_chrome_dialog() == 0; }, 1.5);
  }
}

// Chromium, another program and the look-alike, once for the whole suite.
class X11Chromium : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || winutil::desktop().kind() != "x11") return;
    if (!fs::exists("/usr/lib/chromium/chromium") && !std::getenv("BOARDLIFT_REAL_CHROMIUM")) return;
    tmp = new testsupport::TempDir("winutil-x11");
    server = new HttpServer;
    Reply page;
    page.body = kPage;
    page.content_type = "text/html; charset=utf-8";
    server->set("/", page);
    server->set("/typed", page);
    Reply empty;
    empty.content_type = "text/plain";
    server->set("/clicked", empty);
    server->set("/picked", empty);
    // Developer mode already on, so that the extensions page shows "Load unpacked".
    fs::create_directories(tmp->path() / "profile/Default");
    std::ofstream(tmp->path() / "profile/Default/Preferences") << R"({"extensions":{"ui":{"developer_mode":true}}})";
    other = spawn({"xlogo", "-geometry", "200x200+1500+700"});
    chromium = spawn({kWrapper.string(), "--user-data-dir=" + (tmp->path() / "profile").string(),
                      "--window-position=40,40", "--window-size=1100,760", "--disable-features=Translate",
                      "--test-type",  // no warning bar over the page
                      server->url("/")},
                     {"BOARDLIFT_CHROMIUM_HEADFUL=1", "HOME=" + tmp->str()});
    wait_for([] { return (chrome = winutil::find_chrome_window(u"winutil page")) != 0; }, 60);
    wait_for([] {
      for (Hwnd h : winutil::top_windows())
        if (winutil::_cls(h) == u"XLogo") xlogo = h;
      return xlogo != 0;
    }, 20);
  }
  static void TearDownTestSuite() {
    if (chromium) end(chromium);
    end(other);
    delete server;
    delete tmp;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run through with_x.sh)";
    if (!server) GTEST_SKIP() << "no Chromium installed";
    ASSERT_NE(chrome, 0u) << "Chromium's window did not show";
    ASSERT_NE(xlogo, 0u) << "xlogo's window did not show";
  }
  // A dialog a failed test left open would stand in the next one's way.
  void TearDown() override {
    if (server && chrome) close_dialog();
  }

  static inline testsupport::TempDir* tmp = nullptr;
  static inline HttpServer* server = nullptr;
  static inline pid_t chromium = 0, other = 0;
  static inline Hwnd chrome = 0, xlogo = 0;
};

TEST_F(X11Chromium, ChromiumIsFoundByItsClassAndProcess) {
  EXPECT_EQ(winutil::_cls(chrome), u"Chrome_WidgetWin_1");
  EXPECT_NE(winutil::_text(chrome).find(u"Winutil page"), std::u16string::npos) << narrow(winutil::_text(chrome));
  const std::u16string image = winutil::_image(winutil::_pid(chrome));
  EXPECT_NE(image.find(u"/chromium"), std::u16string::npos) << narrow(image);
  EXPECT_EQ(winutil::page_rect(chrome), std::nullopt);  // no page window on X11
  const auto r = winutil::rect(chrome);
  EXPECT_GT(r.right - r.left, 1000);
  EXPECT_GT(r.bottom - r.top, 700);

  // A window with Chromium's WM_CLASS in another process is not Chrome's.
  LookAlike look_alike;
  ASSERT_TRUE(wait_for([&] {
    const auto all = winutil::top_windows();
    return std::find(all.begin(), all.end(), look_alike.handle()) != all.end();
  }, 5));
  EXPECT_EQ(winutil::_cls(look_alike.handle()), u"Chrome_WidgetWin_1");
  EXPECT_EQ(winutil::find_chrome_window(u"winutil page"), chrome);
  EXPECT_EQ(winutil::find_chrome_window(u"", u"/x11_test"), 0u);  // this program's file name
  EXPECT_EQ(winutil::find_chrome_dialog(), 0u);

  // In front, it is this program's own window, not Chrome's main window.
  ASSERT_TRUE(winutil::bring_to_front(look_alike.handle()));
  EXPECT_EQ(winutil::foreground_chrome(), 0u);
  EXPECT_TRUE(winutil::foreground_is_ours_or_chrome());
  EXPECT_FALSE(winutil::type_url_in_foreground_chrome(u"http://127.0.0.1:9/never"));
}

TEST_F(X11Chromium, BringToFrontWinsOverAnotherProgram) {
  ASSERT_TRUE(winutil::bring_to_front(xlogo));
  EXPECT_EQ(winutil::foreground_chrome(), 0u);
  EXPECT_FALSE(winutil::foreground_is_ours_or_chrome());
  EXPECT_FALSE(winutil::type_url_in_foreground_chrome(u"http://127.0.0.1:9/never"));

  EXPECT_TRUE(winutil::bring_to_front(chrome));
  EXPECT_EQ(winutil::user32.GetForegroundWindow(), chrome);
  EXPECT_EQ(winutil::foreground_chrome(), chrome);
  EXPECT_TRUE(winutil::foreground_is_ours_or_chrome());
}

TEST_F(X11Chromium, Maximises) {
  EXPECT_FALSE(winutil::is_maximized(chrome));
  winutil::maximize(chrome);
  EXPECT_TRUE(wait_for([] { return winutil::is_maximized(chrome); }, 5));
  EXPECT_TRUE(wait_for([] {
    const auto r = winutil::rect(chrome);
    return r.right - r.left >= 1900 && r.bottom - r.top >= 1000;
  }, 5));
}

TEST_F(X11Chromium, TypedAddressLoads) {
  ASSERT_TRUE(winutil::bring_to_front(chrome));
  server->clear_log();
  const std::string query = "q=caf\xc3\xa9&x=1";  // "café" and an "&"
  const std::u16string url = u16(server->url("/typed?" + query));
  ASSERT_TRUE(winutil::type_url_in_foreground_chrome(url));
  ASSERT_TRUE(wait_for([] { return server->count("/typed") > 0; }, 15)) << "no request for the typed address";
  const auto seen = server->requests_to("/typed");
  EXPECT_EQ(seen[0].query, "q=caf%C3%A9&x=1");
  EXPECT_TRUE(wait_for([] { return winutil::_text(chrome).find(u"Winutil page") != std::u16string::npos; }, 10));
}

TEST_F(X11Chromium, ClickReachesThePageAndTheCursorGoesBack) {
  ASSERT_TRUE(winutil::bring_to_front(chrome));
  const auto r = winutil::rect(chrome);
  winutil::desktop().set_cursor_pos(5, 5);
  winutil::ScreenPoint before{};
  winutil::desktop().get_cursor_pos(&before);
  server->clear_log();
  const double x = r.right - 300.8, y = r.top + 400.6;  // the right part of the page: no picker there
  winutil::click_screen(x, y);
  ASSERT_TRUE(wait_for([] { return server->count("/clicked") > 0; }, 10)) << "the page saw no click";
  EXPECT_EQ(server->requests_to("/clicked")[0].query,
            "x=" + std::to_string(static_cast<int>(x)) + "&y=" + std::to_string(static_cast<int>(y)) + "&dpr=1");
  winutil::ScreenPoint after{};
  winutil::desktop().get_cursor_pos(&after);
  EXPECT_EQ(after, before);
}

TEST_F(X11Chromium, FolderDialogIsFoundAndFilled) {
  const fs::path folder = tmp->path() / "Helper folder";
  fs::create_directories(folder / "icons");
  std::ofstream(folder / "manifest.json") << "{}";
  std::ofstream(folder / "icons" / "a.png") << "x";

  ASSERT_TRUE(winutil::bring_to_front(chrome));
  const auto r = winutil::rect(chrome);
  server->clear_log();
  winutil::click_screen(r.left + 200, r.top + 400);  // on the picker
  Hwnd dialog = 0;
  ASSERT_TRUE(wait_for([&] { return (dialog = winutil::find_chrome_dialog()) != 0; }, 15)) << "no folder dialog";
  EXPECT_EQ(winutil::_cls(dialog), u"#32770");
  EXPECT_EQ(winutil::_pid(dialog), winutil::_pid(chrome));
  EXPECT_EQ(winutil::children(dialog).size(), 2u);
  EXPECT_TRUE(winutil::foreground_is_ours_or_chrome() || winutil::user32.GetForegroundWindow() == 0);

  ASSERT_TRUE(fill_until_gone(dialog, u16(folder.string()))) << "the dialog stayed open";
  // Chromium asks whether to upload the folder's files, Cancel focused: Tab to Upload, Enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(winutil::foreground_chrome(), chrome);
  winutil::_send({winutil::_key(9), winutil::_key(9, 0, winutil::KEYEVENTF_KEYUP)});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  winutil::_send({winutil::_key(winutil::VK_RETURN), winutil::_key(winutil::VK_RETURN, 0, winutil::KEYEVENTF_KEYUP)});
  ASSERT_TRUE(wait_for([] { return server->count("/picked") > 0; }, 10)) << "the page did not receive the folder";
  EXPECT_EQ(server->requests_to("/picked")[0].query,
            "%5B%22Helper%20folder%2Ficons%2Fa.png%22%2C%22Helper%20folder%2Fmanifest.json%22%5D");
}

// Opens the extensions page's own folder dialog where the install wizard clicks on X11 (the
// fixed inset of the page: 8 from the sides, 87 below the window's top; "Load unpacked" at
// (85, 84) in it, from the right in a mirrored page), and waits until it has settled in front,
// as a user waits for a window to open.
Hwnd open_load_unpacked(Hwnd chrome, bool mirrored = false) {
  if (!winutil::bring_to_front(chrome) || !winutil::type_url_in_foreground_chrome(u"chrome://extensions")) return 0;
  // The page's title, "Extensions" or Persian Chromium's "افزونه‌ها".
  if (!wait_for([&] {
        const std::u16string title = winutil::_text(chrome);
        return title.find(u"Extensions") != std::u16string::npos || title.find(u"افزونه") != std::u16string::npos;
      }, 10))
    return 0;
  // The page lays itself out, slower on a busy machine: a click that opened nothing is made
  // again (the page opens one dialog at a time).
  Hwnd dialog = 0;
  for (int click = 0; click < 4 && !dialog; ++click) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto r = winutil::rect(chrome);
    winutil::click_screen(mirrored ? r.right - 8 - 85 : r.left + 8 + 85, r.top + 87 + 84);
    wait_for([&] { return (dialog = winutil::find_chrome_dialog()) != 0; }, 5);
  }
  if (!dialog) return 0;
  // In front, and the same size for half a second.
  winutil::ScreenRect last{};
  int same = 0;
  wait_for([&] {
    const winutil::ScreenRect now = winutil::rect(dialog);
    same = now == last && winutil::user32.GetForegroundWindow() == dialog ? same + 1 : 0;
    last = now;
    return same >= 10;
  }, 10);
  return dialog;
}

// A fill types only into the dialog: when another window takes the focus meanwhile, the typing
// stops there, and the dialog's OK is not pressed over a half-typed folder.
TEST_F(X11Chromium, AFillStopsWhereTheFocusMoved) {
  const Hwnd dialog = open_load_unpacked(chrome);
  ASSERT_NE(dialog, 0u) << "no folder dialog";
  // Another program's window that reports every key it gets.
  const fs::path keys = tmp->path() / "thief.keys";
  const pid_t thief = spawn({"sh", "-c", "exec xev -name key-thief -geometry 300x200+1500+100 > '" + keys.string() + "'"});
  Hwnd thief_window = 0;
  ASSERT_TRUE(wait_for([&] {
    for (Hwnd h : winutil::top_windows())
      if (winutil::_text(h) == u"key-thief") thief_window = h;
    return thief_window != 0;
  }, 10));
  ASSERT_TRUE(winutil::bring_to_front(dialog));
  // It takes the focus a moment after the fill began, and keeps taking it. The fill begins once
  // the script runs, however long a busy machine takes to start it.
  const fs::path running = tmp->path() / "thief.running";
  const pid_t steal = spawn({"sh", "-c",
                             ": > '" + running.string() + "'; sleep 0.3; for i in $(seq 1 40); do xdotool windowactivate " +
                                 std::to_string(thief_window) + " 2>/dev/null; sleep 0.1; done"});
  ASSERT_TRUE(wait_for([&] { return fs::exists(running); }, 10));
  const fs::path folder = tmp->path() / "Stolen folder";
  fs::create_directories(folder);
  EXPECT_FALSE(winutil::fill_folder_dialog(dialog, u16(folder.string()))) << "the fill went on without the focus";
  end(steal);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  end(thief);
  const std::string got = testsupport::read_file(keys);
  EXPECT_EQ(got.find("slash"), std::string::npos) << "the folder's characters reached another window:\n" << got;
  EXPECT_NE(winutil::find_chrome_dialog(), 0u) << "the dialog was confirmed over a half-typed folder";
  close_dialog();
  EXPECT_EQ(winutil::find_chrome_dialog(), 0u) << "the dialog did not go";
}

// The extensions page's own folder dialog filled with the helper folder: Chromium loads the
// extension from it.
TEST_F(X11Chromium, LoadUnpackedLoadsTheFolderFilledIn) {
  const fs::path helper = tmp->path() / "Helper extension";
  fs::copy(fs::path(BOARDLIFT_SOURCE_DIR) / "tests/browsers/fixtures/helper", helper, fs::copy_options::recursive);
  const Hwnd dialog = open_load_unpacked(chrome);
  ASSERT_NE(dialog, 0u) << "no folder dialog";
  ASSERT_TRUE(fill_until_gone(dialog, u16(helper.string()))) << "the dialog stayed open";
  // Chromium writes its profile when it quits.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  end(chromium, 30);
  chromium = 0;
  std::string prefs = testsupport::read_file(tmp->path() / "profile/Default/Secure Preferences") +
                      testsupport::read_file(tmp->path() / "profile/Default/Preferences");
  EXPECT_NE(prefs.find("\"path\":\"" + helper.string() + "\""), std::string::npos) << "no extension loaded from the folder";
}

// The accept button of the folder dialog is pressed where GTK puts it, in the language gettext
// gives GTK for Chromium's environment: LANGUAGE counts only over a locale that is not C and that
// the system has. Chromium's own pages may be Persian meanwhile (it reads LANGUAGE whatever the
// locale), so the page and the dialog can face opposite ways. Each row starts its own Chromium,
// fills its Load unpacked dialog as the wizard does, and looks in its profile for the helper
// loaded from it.
TEST(X11ChromiumLanguages, TheFolderDialogIsConfirmedInGtksLanguage) {
  if (!std::getenv("DISPLAY") || winutil::desktop().kind() != "x11") GTEST_SKIP() << "no X display";
  if (!fs::exists("/usr/lib/chromium/chromium") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
    GTEST_SKIP() << "no Chromium installed";
  if (!fs::exists("/usr/lib/chromium/locales/fa.pak") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
    GTEST_SKIP() << "Chromium's Persian (chromium-l10n) is not installed";
  struct Row {
    std::vector<std::string> env;
    bool page_mirrored;  // Chromium's own interface is Persian
  } rows[] = {
      // No locale: C, so GTK is English and left to right under a Persian Chromium.
      {{"LANGUAGE=fa"}, true},
      // C.UTF-8 is a locale: GTK takes LANGUAGE and is Persian, right to left.
      {{"LANGUAGE=fa", "LANG=C.UTF-8"}, true},
      // C first in LANGUAGE: GTK stops there, English; Chromium reads on, Persian.
      {{"LANGUAGE=C:fa", "LANG=C.UTF-8"}, true},
      // Persian where the system has that locale; else setlocale fails, C, and GTK is English.
      {{"LANG=fa_IR.UTF-8"}, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    std::string what;
    for (const std::string& e : row.env) what += e + " ";
    SCOPED_TRACE(what);
    testsupport::TempDir tmp("winutil-x11-lang");
    const fs::path helper = tmp.path() / "Helper extension";
    fs::copy(fs::path(BOARDLIFT_SOURCE_DIR) / "tests/browsers/fixtures/helper", helper, fs::copy_options::recursive);
    fs::create_directories(tmp.path() / "profile/Default");
    std::ofstream(tmp.path() / "profile/Default/Preferences") << R"({"extensions":{"ui":{"developer_mode":true}}})";
    // Only the row's variables name a language; the rest of the environment is the test's.
    std::vector<std::string> env = {"BOARDLIFT_CHROMIUM_HEADFUL=1", "HOME=" + tmp.str(), "LANGUAGE=", "LC_ALL=",
                                    "LC_MESSAGES=", "LANG="};
    env.insert(env.end(), row.env.begin(), row.env.end());
    const std::string title = "Languages page " + std::to_string(++n);
    const pid_t pid = spawn({kWrapper.string(), "--user-data-dir=" + (tmp.path() / "profile").string(),
                             "--window-position=40,40", "--window-size=1100,760", "--disable-features=Translate",
                             "--test-type", "data:text/html,<title>" + title + "</title>"},
                            env);
    Hwnd chrome = 0;
    wait_for([&] { return (chrome = winutil::find_chrome_window(u16(title))) != 0; }, 60);
    if (!chrome) {
      end(pid);
      ADD_FAILURE() << "Chromium's window did not show";
      continue;
    }
    const Hwnd dialog = open_load_unpacked(chrome, row.page_mirrored);
    if (!dialog) {
      end(pid);
      ADD_FAILURE() << "no folder dialog";
      continue;
    }
    EXPECT_TRUE(fill_until_gone(dialog, u16(helper.string()))) << "the dialog stayed open";
    close_dialog();  // in any case, for the next row
    // Chromium writes its profile when it quits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    end(pid, 30);
    const std::string prefs = testsupport::read_file(tmp.path() / "profile/Default/Secure Preferences") +
                              testsupport::read_file(tmp.path() / "profile/Default/Preferences");
    EXPECT_NE(prefs.find("\"path\":\"" + helper.string() + "\""), std::string::npos)
        << "no extension loaded from the folder";
  }
}

}  // namespace
