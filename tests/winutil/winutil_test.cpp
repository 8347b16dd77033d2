// Window automation against the fake desktop: what it asks, what it sends, in which order and
// with which pauses. The same code runs against Windows under wine (scripts/test-wine.sh) and
// against X11 with real Chromium (tests/winutil/x11).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_desktop.h"
#include "winutil/winutil.h"

namespace {

using test::FakeDesktop;
using test::FakeEvent;
using test::FakeWindow;
using winutil::Hwnd;
using winutil::ScreenRect;

// The lookups compare the end of this path in lower case, so chrome.exe decides and the folder
// does not matter.
const std::u16string kChromeExe = u"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";

// GoogleTest builds a new fixture for each test, so windows, log and fake clock start empty every
// time. The winutil functions take no desktop argument; they work on whichever one use_desktop was
// last given.
class Winutil : public ::testing::Test {
 protected:
  void SetUp() override {
    winutil::use_desktop(&d);
    chrome = d.add_process(kChromeExe);
    other = d.add_process(u"C:\\Windows\\notepad.exe");
  }
  // Runs before d is destroyed, so winutil is not left pointing at a desktop that is gone. It also
  // drops the local desktop that the last fixture test puts in.
  void TearDown() override { winutil::use_desktop(nullptr); }

  // The edges reach 8 pixels past a 1920 by 1040 area on all sides, as those of a maximised window
  // do.
  Hwnd chrome_window(std::u16string title = u"New Tab - Google Chrome") {
    return d.add_window({.cls = u"Chrome_WidgetWin_1", .title = std::move(title), .pid = chrome,
                         .rect = {-8, -8, 1928, 1048}});
  }
  // #32770 is the class Windows gives its standard dialog boxes; the owning process is what tells
  // one program's dialog from another's.
  Hwnd dialog_of(std::uint32_t pid) { return d.add_window({.cls = u"#32770", .title = u"Select", .pid = pid}); }
  // Process lookups are left out, so the tests can compare the exact sequence of window and input
  // calls without depending on how often an image name was read.
  std::vector<std::string> call_names() const {
    std::vector<std::string> out;
    for (const auto& e : d.log())
      if (e.call != "OpenProcess" && e.call != "CloseHandle") out.push_back(e.call);
    return out;
  }

  FakeDesktop d;
  std::uint32_t chrome = 0, other = 0;
};

// --- identity ---

TEST_F(Winutil, TextAndClassAreCutAtTheirBuffers) {
  // Both strings are longer than their buffers. One unit goes to the terminator, so 512 units hold
  // 511 of the title and 256 hold 255 of the class name.
  const Hwnd h = d.add_window({.cls = std::u16string(300, u'c'), .title = std::u16string(600, u't')});
  EXPECT_EQ(winutil::_text(h), std::u16string(511, u't'));
  EXPECT_EQ(winutil::_cls(h), std::u16string(255, u'c'));
}

TEST_F(Winutil, ClosedAndNullWindowsGiveEmptyIdentity) {
  const Hwnd h = chrome_window();
  // A live window with no title must also read as empty, so an empty text alone does not mean that
  // the window is gone.
  const Hwnd untitled = d.add_window({.cls = u"X", .pid = other});
  d.close_window(h);
  // A stale handle and a null one must behave alike: each query gives its empty value, and none of
  // them throws.
  for (Hwnd w : {h, Hwnd{0}}) {
    EXPECT_EQ(winutil::_text(w), u"");
    EXPECT_EQ(winutil::_cls(w), u"");
    EXPECT_EQ(winutil::_pid(w), 0u);
    EXPECT_EQ(winutil::rect(w), (ScreenRect{0, 0, 0, 0}));
    EXPECT_TRUE(winutil::children(w).empty());
    EXPECT_FALSE(winutil::is_maximized(w));
    EXPECT_FALSE(winutil::user32.IsWindow(w));
  }
  EXPECT_EQ(winutil::_text(untitled), u"");
  EXPECT_EQ(winutil::_image(0), u"");
}

TEST_F(Winutil, ImageIsLowerCasedAndItsHandleAlwaysClosed) {
  // The capital Ä checks that lower-casing covers more than ASCII.
  const std::uint32_t caps = d.add_process(u"D:\\ÄPPS\\Chrome.EXE");
  // The drive prefix is 3 units, so 3 + 517 = 520 leaves no room for the terminator, while 519
  // just fits. A path that is too long gives an empty string, not a cut one: its end holds the
  // file name, and a cut path could match wrongly.
  const std::uint32_t longer = d.add_process(u"C:\\" + std::u16string(517, u'a'));  // 520 units
  const std::uint32_t fits = d.add_process(u"C:\\" + std::u16string(516, u'a'));    // 519 units
  EXPECT_EQ(winutil::_image(caps), u"d:\\äpps\\chrome.exe");
  EXPECT_EQ(winutil::_image(longer), u"");
  EXPECT_EQ(winutil::_image(fits).size(), 519u);
  EXPECT_EQ(winutil::_image(99999), u"");
  EXPECT_EQ(d.open_handles(), 0);
  // Three processes were opened, including the one whose path did not fit, so the handle is closed
  // on the failing path too.
  EXPECT_EQ(d.calls("CloseHandle").size(), 3u);  // not for the process that could not be opened
}

// --- enumeration and Chrome's windows ---

TEST_F(Winutil, TopWindowsAreTheVisibleOnesInStackingOrder) {
  const Hwnd a = chrome_window();
  const Hwnd hidden = d.add_window({.cls = u"X", .pid = other, .visible = false});
  // Added last, so it lies on top and comes before a in the result.
  const Hwnd b = d.add_window({.cls = u"X", .pid = other});
  // A visible child window is still not a top window and must stay out of the list.
  d.add_window({.cls = u"Y", .pid = other, .parent = b});
  EXPECT_EQ(winutil::top_windows(), (std::vector<Hwnd>{b, a}));
  (void)hidden;
}

TEST_F(Winutil, ChildrenListsNestedAndHiddenDescendants) {
  const Hwnd top = chrome_window();
  const Hwnd c1 = d.add_window({.cls = u"A", .parent = top});
  // Hidden and one level deeper. It is expected straight after its parent c1 and before c1's
  // sibling c2.
  const Hwnd g1 = d.add_window({.cls = u"B", .parent = c1, .visible = false});
  const Hwnd c2 = d.add_window({.cls = u"C", .parent = top});
  EXPECT_EQ(winutil::children(top), (std::vector<Hwnd>{c1, g1, c2}));
}

struct PageCase {
  const char* name;
  std::vector<std::pair<ScreenRect, bool>> pages;  // rectangle, visible
  // Empty when there is no page window at all, which differs from a page with an empty rectangle.
  std::optional<ScreenRect> expected;
};

TEST_F(Winutil, PageRectIsTheLargestPageArea) {
  // On equal areas the first page stays, so only a strictly larger one replaces it. The last case
  // needs a wide type: 70000 x 70000 is 4,900,000,000, which in 32 unsigned bits wraps to
  // 605,032,704 and would lose to 60000 x 60000 = 3,600,000,000.
  const std::vector<PageCase> cases = {
      {"none", {}, std::nullopt},
      {"one", {{{0, 79, 1920, 1040}, true}}, ScreenRect{0, 79, 1920, 1040}},
      {"equal areas: the first", {{{0, 0, 10, 10}, true}, {{5, 5, 15, 15}, true}}, ScreenRect{0, 0, 10, 10}},
      {"hidden larger wins", {{{0, 0, 10, 10}, true}, {{0, 0, 20, 20}, false}}, ScreenRect{0, 0, 20, 20}},
      {"empty first, then larger", {{{3, 3, 3, 3}, true}, {{0, 0, 1, 1}, true}}, ScreenRect{0, 0, 1, 1}},
      {"area beyond 32 bits", {{{0, 0, 70000, 70000}, true}, {{0, 0, 60000, 60000}, true}},
       ScreenRect{0, 0, 70000, 70000}},
  };
  for (const auto& c : cases) {
    const Hwnd top = chrome_window();
    // The pages hang below this window, not directly below the top one, so a search of direct
    // children alone would miss them.
    const Hwnd frame = d.add_window({.cls = u"Intermediate", .parent = top});
    // One letter too many in the class name. Its 25,000,000 square pixels beat the page in every
    // case but the last, so a prefix match would show up as a wrong rectangle.
    d.add_window({.cls = u"Chrome_RenderWidgetHostHWNDx", .rect = {0, 0, 5000, 5000}, .parent = top});
    for (const auto& [r, visible] : c.pages)
      d.add_window({.cls = u"Chrome_RenderWidgetHostHWND", .rect = r, .parent = frame, .visible = visible});
    EXPECT_EQ(winutil::page_rect(top), c.expected) << c.name;
  }
  EXPECT_EQ(winutil::page_rect(0), std::nullopt);
}

TEST_F(Winutil, FindChromeDialogTakesTheFirstDialogOfChrome) {
  const std::uint32_t elsewhere = d.add_process(u"D:\\portable\\chrome.exe");
  const std::uint32_t longer = d.add_process(u"C:\\tools\\notchrome.exe");
  EXPECT_EQ(winutil::find_chrome_dialog(), 0u);
  const Hwnd others = dialog_of(other);   // another program's dialog: never
  const Hwnd first = dialog_of(chrome);   // reported second...
  const Hwnd top = dialog_of(elsewhere);  // ...under this one, any chrome.exe counts
  // Added last and therefore topmost, so it would be returned if hidden windows were not skipped.
  d.add_window({.cls = u"#32770", .pid = chrome, .visible = false});
  EXPECT_EQ(winutil::find_chrome_dialog(), top);
  d.close_window(top);
  EXPECT_EQ(winutil::find_chrome_dialog(), first);
  d.close_window(first);
  EXPECT_EQ(winutil::find_chrome_dialog(), 0u);
  const Hwnd partly = dialog_of(longer);  // "chrome.exe" inside a longer file name
  EXPECT_EQ(winutil::find_chrome_dialog(), partly);
  // The same dialog was passed over above only because of its image name; with that name as the
  // argument it is found below the others.
  EXPECT_EQ(winutil::find_chrome_dialog(u"notepad.exe"), others);
  // Only the process path is lowered, not the argument, so callers must pass the image name in
  // lower case.
  EXPECT_EQ(winutil::find_chrome_dialog(u"Chrome.exe"), 0u);  // names are compared lower-cased
}

TEST_F(Winutil, FindChromeWindowTestsClassTitleThenImage) {
  const std::uint32_t edge = d.add_process(u"C:\\Program Files\\Edge\\msedge.exe");
  // Has Chrome's class and a matching title, so only the image test can reject it.
  const Hwnd edge_window = d.add_window({.cls = u"Chrome_WidgetWin_1", .title = u"Extensions - Edge", .pid = edge});
  // Belongs to Chrome and has a matching title, so only the class test can reject it.
  d.add_window({.cls = u"Other", .title = u"Extensions", .pid = chrome});
  EXPECT_EQ(winutil::find_chrome_window(u"extensions"), 0u);
  const Hwnd w = chrome_window(u"Extensions - Google Chrome");
  d.clear_log();
  // Unlike the image name, the title part is compared without regard to case.
  EXPECT_EQ(winutil::find_chrome_window(u"EXTENSIONS"), w);
  // An empty title part matches every title; w is returned because it lies above the Edge window.
  EXPECT_EQ(winutil::find_chrome_window(u""), w);
  EXPECT_EQ(winutil::find_chrome_window(u"history"), 0u);
  EXPECT_EQ(winutil::find_chrome_window(u"", u"CHROME.EXE"), 0u);
  EXPECT_EQ(winutil::find_chrome_window(u"", u"msedge.exe"), edge_window);
  // A process is opened only for windows past the class and title tests.
  for (const FakeEvent& e : d.calls("OpenProcess")) EXPECT_NE(e.a, static_cast<std::int64_t>(other));
}

struct ForegroundCase {
  const char* name;
  std::u16string cls;
  int owner;  // 0 chrome, 1 another program, 2 this program, 3 no window in front
  // Needs both Chrome's window class and Chrome's image; either one alone is not enough.
  bool is_chrome_main;
  // Wider than the field above: any window of Chrome counts, its dialogs included, and so does any
  // window of this process whatever its class.
  bool ours_or_chrome;
};

TEST_F(Winutil, ForegroundTests) {
  const std::vector<ForegroundCase> cases = {
      {"chrome main window", u"Chrome_WidgetWin_1", 0, true, true},
      {"chrome dialog", u"#32770", 0, false, true},
      {"chrome's class in another program", u"Chrome_WidgetWin_1", 1, false, false},
      {"another program", u"Notepad", 1, false, false},
      {"our card", u"Qt6QWindowToolSaveBits", 2, false, true},
      {"our window with chrome's class", u"Chrome_WidgetWin_1", 2, false, true},
      {"nothing in front", u"", 3, false, false},
  };
  for (const auto& c : cases) {
    // Owner 3 also gets our own process id, but its window is never put in front, so that id has
    // no effect.
    const std::uint32_t pid = c.owner == 0 ? chrome : c.owner == 1 ? other : d.own_pid;
    const Hwnd h = d.add_window({.cls = c.cls, .title = u"t", .pid = pid});
    d.set_foreground(c.owner == 3 ? 0 : h);
    d.clear_log();
    EXPECT_EQ(winutil::foreground_chrome(), c.is_chrome_main ? h : 0) << c.name;
    EXPECT_EQ(winutil::foreground_is_ours_or_chrome(), c.ours_or_chrome) << c.name;
    if (c.owner == 2) {
      // our own process is told by its id: foreground_is_ours_or_chrome opens no process
      d.clear_log();
      // Called again on an empty log because foreground_chrome above may open a process itself
      // when the card has Chrome's class.
      winutil::foreground_is_ours_or_chrome();
      EXPECT_TRUE(d.calls("OpenProcess").empty()) << c.name;
    }
  }
  EXPECT_EQ(winutil::own_pid(), d.own_pid);
}

// --- focus and input ---

TEST_F(Winutil, MaximizeShowsMaximised) {
  const Hwnd w = chrome_window();
  winutil::maximize(w);
  // The null handle is passed on to ShowWindow, which is why two calls are counted below; it must
  // do no harm.
  winutil::maximize(0);
  EXPECT_TRUE(winutil::is_maximized(w));
  ASSERT_EQ(d.calls("ShowWindow").size(), 2u);
  // 3 is SW_MAXIMIZE.
  EXPECT_EQ(d.calls("ShowWindow")[0].a, 3);
}

TEST_F(Winutil, BringToFrontOfTheWindowInFrontDoesNothingMore) {
  const Hwnd w = chrome_window();
  d.window(w).iconic = true;  // restored first, then found in front
  d.set_foreground(w);
  d.clear_log();
  EXPECT_TRUE(winutil::bring_to_front(w));
  EXPECT_EQ(call_names(), (std::vector<std::string>{"ShowWindow"}));
  // 9 is SW_RESTORE. A minimised window can still be the foreground one, so restoring cannot
  // depend on the foreground check.
  EXPECT_EQ(d.calls("ShowWindow")[0].a, 9);
  // The clock has not moved: success without a try costs no pause.
  EXPECT_EQ(d.now(), 0);
}

TEST_F(Winutil, BringToFrontAttachesToTheForegroundThreadForOneTry) {
  const Hwnd w = chrome_window();
  // A thread id different from our own, so there is an input queue to attach to.
  const Hwnd front = d.add_window({.cls = u"Notepad", .pid = other, .thread = 77});
  d.set_foreground(front);
  d.clear_log();
  EXPECT_TRUE(winutil::bring_to_front(w));
  EXPECT_EQ(call_names(), (std::vector<std::string>{"keybd_event", "keybd_event", "AttachThreadInput",
                                                    "BringWindowToTop", "SetForegroundWindow",
                                                    "AttachThreadInput", "Sleep"}));
  const auto keys = d.calls("keybd_event");
  // Key 18 is Alt, pressed with flags 0 and released with flag 2. Windows restricts which process
  // may take the foreground, and the key tap makes it accept the request.
  EXPECT_EQ((std::vector<std::int64_t>{keys[0].a, keys[0].b, keys[0].c, keys[1].a, keys[1].c}),
            (std::vector<std::int64_t>{18, 0, 0, 18, 2}));
  const auto att = d.calls("AttachThreadInput");
  // Our thread is joined to thread 77 with 1 and parted again with 0. Without the second call the
  // two threads would go on sharing their input state.
  EXPECT_EQ((std::vector<std::int64_t>{att[0].a, att[0].b, att[0].c, att[1].c}),
            (std::vector<std::int64_t>{d.own_thread, 77, 1, 0}));
  // One try includes one pause of 250 ms, even when it succeeds.
  EXPECT_DOUBLE_EQ(d.now(), 0.25);
  EXPECT_EQ(d.get_foreground_window(), w);
}

TEST_F(Winutil, BringToFrontWithoutAThreadToAttachTo) {
  const Hwnd w = chrome_window();
  // First no window is in front, so there is no thread at all; then the front window belongs to
  // our own thread, which cannot be attached to itself. In both cases only the attaching is left
  // out and the rest of the try still runs.
  for (bool own_thread_in_front : {false, true}) {
    Hwnd front = 0;
    if (own_thread_in_front) front = d.add_window({.cls = u"Card", .pid = d.own_pid, .thread = d.own_thread});
    d.set_foreground(front);
    d.clear_log();
    EXPECT_TRUE(winutil::bring_to_front(w));
    EXPECT_TRUE(d.calls("AttachThreadInput").empty()) << own_thread_in_front;
    EXPECT_EQ(d.calls("keybd_event").size(), 2u);
    EXPECT_EQ(d.calls("SetForegroundWindow").size(), 1u);
  }
}

TEST_F(Winutil, BringToFrontGivesUpAfterItsTries) {
  const Hwnd w = chrome_window();
  const Hwnd front = d.add_window({.cls = u"Notepad", .pid = other});
  d.set_foreground(front);
  // Far more refusals than there are tries, so every try fails.
  d.refuse_foreground = 100;
  d.clear_log();
  EXPECT_FALSE(winutil::bring_to_front(w));
  // Four tries by default, each with an Alt press and release, make 8 key events; four pauses of
  // 0.25 s make the 1.0 s below.
  EXPECT_EQ(d.calls("keybd_event").size(), 8u);
  EXPECT_EQ(d.calls("Sleep").size(), 4u);
  EXPECT_DOUBLE_EQ(d.now(), 1.0);

  d.clear_log();
  // With no tries allowed, a window that is not in front gives false without a single call.
  EXPECT_FALSE(winutil::bring_to_front(w, 0));
  EXPECT_TRUE(call_names().empty());

  d.refuse_foreground = 2;  // Windows gives in on the third try
  EXPECT_TRUE(winutil::bring_to_front(w));
  // Clearing the log does not reset the clock: 1.0 s from the first call plus three tries of 0.25
  // s.
  EXPECT_DOUBLE_EQ(d.now(), 1.75);

  d.close_window(w);
  EXPECT_FALSE(winutil::bring_to_front(w, 2));
}

// Records of one SendInput call as (vk, scan, flags).
std::vector<std::array<int, 3>> keys_of(const std::vector<winutil::_INPUT>& in) {
  std::vector<std::array<int, 3>> out;
  for (const auto& r : in) {
    // Type 1 marks a keyboard record, which makes ki the valid member of the union. A time of 0
    // leaves the time stamp to the system.
    EXPECT_EQ(r.type, 1u);
    EXPECT_EQ(r.u.ki.time, 0u);
    EXPECT_EQ(r.u.ki.dwExtraInfo, 0u);
    out.push_back({r.u.ki.wVk, r.u.ki.wScan, static_cast<int>(r.u.ki.dwFlags)});
  }
  return out;
}

TEST_F(Winutil, TypeUrlSendsCtrlLThenTheAddressThenEnter) {
  d.set_foreground(chrome_window());
  d.clear_log();
  EXPECT_TRUE(winutil::type_url_in_foreground_chrome(u"ab"));
  const auto sent = d.send_input_calls();
  // Stops the test here if a call is missing, since the lines below index all three.
  ASSERT_EQ(sent.size(), 3u);
  using K = std::vector<std::array<int, 3>>;
  // Ctrl (17) goes down, L (76) goes down and up, then Ctrl comes up. Ctrl must be released before
  // the text is sent, or the letters would act as shortcuts.
  EXPECT_EQ(keys_of(sent[0]), (K{{17, 0, 0}, {76, 0, 0}, {76, 0, 2}, {17, 0, 2}}));
  // Flag 4 sends the character itself in the scan field with key code 0, so the result does not
  // depend on the keyboard layout. 6 is the same flag plus 2 for key up.
  EXPECT_EQ(keys_of(sent[1]), (K{{0, 'a', 4}, {0, 'a', 6}, {0, 'b', 4}, {0, 'b', 6}}));
  EXPECT_EQ(keys_of(sent[2]), (K{{13, 0, 0}, {13, 0, 2}}));
  // The size of one INPUT record on 64-bit Windows; SendInput rejects the call when this size is
  // wrong.
  for (const auto& e : d.calls("SendInput")) EXPECT_EQ(e.b, 40);
  std::vector<std::string> order;
  for (const auto& e : d.log())
    if (e.call == "SendInput" || e.call == "Sleep") order.push_back(e.call + " " + std::to_string(e.a));
  // The number after SendInput is its count of records, the one after Sleep is milliseconds. Text
  // sent before the address bar has the focus would go to the page instead, so the pause after
  // Ctrl+L matters.
  EXPECT_EQ(order, (std::vector<std::string>{"SendInput 4", "Sleep 350", "SendInput 4", "Sleep 200", "SendInput 2"}));
}

TEST_F(Winutil, TypeUrlTypesEveryCharacterInOneCall) {
  d.set_foreground(chrome_window());
  const std::u16string url = u"chrome://extensions/?id=abc&x=é";
  EXPECT_TRUE(winutil::type_url_in_foreground_chrome(url));
  EXPECT_EQ(d.typed(), url);
  // One press and one release for each UTF-16 unit, all in one call so that other input cannot get
  // in between the letters.
  EXPECT_EQ(d.send_input_calls()[1].size(), url.size() * 2);

  d.clear_log();
  // An empty address skips no step: the middle call has no records, and Enter is still sent.
  EXPECT_TRUE(winutil::type_url_in_foreground_chrome(u""));
  const auto sent = d.send_input_calls();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(sent[1].empty());
}

TEST_F(Winutil, TypeUrlWithoutChromeInFrontSendsNothing) {
  // A real Chrome window is open but not in front, and that must not be enough.
  chrome_window();
  // chromium.exe does not contain chrome.exe, so the right window class does not help it.
  const std::uint32_t fake_chrome = d.add_process(u"C:\\x\\chromium.exe");
  d.set_foreground(d.add_window({.cls = u"Chrome_WidgetWin_1", .pid = fake_chrome}));
  d.clear_log();
  EXPECT_FALSE(winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  d.set_foreground(0);
  EXPECT_FALSE(winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  EXPECT_TRUE(d.send_input_calls().empty());
  // Refusal comes before any pause.
  EXPECT_EQ(d.now(), 0);
}

// Chrome's windows without an address bar: DevTools on its own, an installed web app (the
// shell groups its windows under the app's own identity). Nothing is typed into them.
TEST_F(Winutil, TypeUrlOnlyIntoAWindowWithAnAddressBar) {
  struct Case {
    const char* name;
    std::u16string title, app_id;
    bool typed;
  };
  // A title that merely starts with the word DevTools is still typed into when it ends like a
  // browser window's. An app id alone does not exclude a window either: the plain profile id
  // passes, while those with a _crx_ part are refused.
  const std::vector<Case> cases = {
      {"browser", u"New Tab - Google Chrome", u"", true},
      {"browser of a profile", u"Extensions - Google Chrome", u"Chrome.UserData.Profile1", true},
      {"a page titled DevTools", u"DevTools tips - Google Chrome", u"", true},
      {"DevTools", u"DevTools - chrome://extensions/", u"", false},
      {"DevTools, no page yet", u"DevTools", u"", false},
      {"web app", u"Photo Editor", u"Chrome._crx_abcdefghijklmnopabcdefghijklmnop", false},
      {"web app of a profile", u"Mail", u"Chrome._crx_ponmlkjihgfedcbaponmlkjihgfedcba.UserData.Profile1", false},
  };
  for (const auto& c : cases) {
    const Hwnd w = d.add_window({.cls = u"Chrome_WidgetWin_1", .title = c.title, .pid = chrome,
                                 .rect = {-8, -8, 1928, 1048}, .app_id = c.app_id});
    d.set_foreground(w);
    d.clear_log();
    EXPECT_EQ(winutil::has_address_bar(w), c.typed) << c.name;
    EXPECT_EQ(winutil::type_url_in_foreground_chrome(u"chrome://extensions"), c.typed) << c.name;
    // All three calls or none: a refused window does not even get Ctrl+L.
    EXPECT_EQ(d.send_input_calls().size(), c.typed ? 3u : 0u) << c.name;
    d.close_window(w);
  }
}

TEST_F(Winutil, ClickScreenTruncatesClicksAndPutsTheCursorBack) {
  d.cursor = {500, 400};
  // Truncation goes towards zero, so 100.9 becomes 100 and -20.5 becomes -20, not -21. Negative
  // positions are valid on a monitor left of or above the main one.
  winutil::click_screen(100.9, -20.5);
  EXPECT_EQ(d.clicks(), (std::vector<winutil::ScreenPoint>{{100, -20}}));
  EXPECT_EQ(d.cursor, (winutil::ScreenPoint{500, 400}));
  std::vector<std::string> order;
  for (const auto& e : d.log())
    order.push_back(e.call + " " + std::to_string(e.a) + (e.call == "SetCursorPos" ? "," + std::to_string(e.b) : ""));
  // 2 and 4 are the left button going down and up. They carry no position and act where the cursor
  // is, so the move must come first and the way back only after the click.
  EXPECT_EQ(order, (std::vector<std::string>{"SetCursorPos 100,-20", "Sleep 200", "mouse_event 2", "mouse_event 4",
                                             "Sleep 150", "SetCursorPos 500,400"}));
}

// --- the folder dialog ---

struct Control {
  std::u16string cls;
  int id;
  // A nested control becomes a child of the last control that was not nested, or of the dialog if
  // there is none.
  bool nested = false;
};
struct FillCase {
  const char* name;
  std::vector<Control> controls;
  // Kept apart from result because the text can be set although the fill fails, as in the case
  // without an OK button.
  int filled;  // index of the control that gets the text, -1 none
  bool result;
};

TEST_F(Winutil, FillFolderDialogPicksTheNameBox) {
  // Among controls of class Edit, ids 1152 and 1148 are preferred, and without them the first Edit
  // is taken. An id on another class does not count: the ComboBox with 1148 is passed over for the
  // Edit inside it.
  const std::vector<FillCase> cases = {
      {"name box 1152", {{u"Static", 0}, {u"Edit", 1152}, {u"Button", 1}}, 1, true},
      {"second Edit has 1148", {{u"Edit", 1001}, {u"Edit", 1148}, {u"Button", 1}}, 1, true},
      {"nested name box", {{u"ComboBox", 1148}, {u"Edit", 1152, true}, {u"Button", 1}}, 1, true},
      {"only other ids: the first", {{u"Edit", 5}, {u"Edit", 6}, {u"Button", 1}}, 0, true},
      {"class compared exactly", {{u"edit", 1152}, {u"Edit", 7}, {u"Button", 1}}, 1, true},
      {"no Edit", {{u"Static", 1152}, {u"Button", 1}}, -1, false},
      {"no OK button", {{u"Edit", 1152}, {u"Button", 2}}, 0, false},
  };
  for (const auto& c : cases) {
    const Hwnd dlg = dialog_of(chrome);
    std::vector<Hwnd> controls;
    Hwnd last_top = 0;
    for (const auto& ctl : c.controls) {
      const Hwnd parent = ctl.nested && last_top ? last_top : dlg;
      // Every control starts with the same text, so writing to a wrong one shows up in the check
      // below.
      controls.push_back(d.add_window({.cls = ctl.cls, .title = u"old", .parent = parent, .ctrl_id = ctl.id}));
      if (!ctl.nested) last_top = controls.back();
    }
    d.clear_log();
    EXPECT_EQ(winutil::fill_folder_dialog(dlg, u"C:\\Users\\me\\Documents\\Helper ✓"), c.result) << c.name;
    for (std::size_t i = 0; i < controls.size(); ++i)
      EXPECT_EQ(d.window(controls[i]).title, static_cast<int>(i) == c.filled ? u"C:\\Users\\me\\Documents\\Helper ✓" : u"old")
          << c.name << " control " << i;
    const auto posts = d.calls("PostMessageW");
    if (c.result) {
      ASSERT_EQ(posts.size(), 1u) << c.name;
      // 245 is BM_CLICK. It is posted, so the call returns without waiting for the dialog to act
      // on it.
      EXPECT_EQ(posts[0].a, 245);
      // Control id 1 is IDOK, the standard id of a dialog's OK button.
      EXPECT_EQ(d.window(posts[0].window).ctrl_id, 1);
      EXPECT_EQ(d.log().back().call, "PostMessageW") << "the text is set before OK is clicked";
    } else {
      EXPECT_TRUE(posts.empty()) << c.name;
    }
  }
}

// OK is pressed only once the dialog is active: a click message to an inactive dialog may come to
// nothing (the fake desktop ignores it, as Windows may).
TEST_F(Winutil, FillFolderDialogPressesOkOnceTheDialogIsInFront) {
  const Hwnd browser = chrome_window();
  const Hwnd dlg = d.add_folder_dialog();
  // Puts the browser back in front, so the dialog is inactive when the fill begins.
  d.set_foreground(browser);
  d.clear_log();
  EXPECT_TRUE(winutil::fill_folder_dialog(dlg, u"C:\\Users\\me\\Helper"));
  EXPECT_FALSE(d.exists(dlg)) << "OK was pressed on an inactive dialog";
  const auto names = call_names();
  const auto front = std::find(names.begin(), names.end(), "SetForegroundWindow");
  const auto post = std::find(names.begin(), names.end(), "PostMessageW");
  // A missing SetForegroundWindow also fails here, because find then gives end(), which is before
  // nothing.
  EXPECT_TRUE(front < post) << "the dialog is brought to the front before OK is pressed";

  // a dialog that will not come to the front: its text is set, OK is not pressed, the fill
  // reports failure (and the wizard tries again on a later tick)
  const Hwnd again = d.add_folder_dialog();
  d.set_foreground(browser);
  d.refuse_foreground = 100;
  d.clear_log();
  EXPECT_FALSE(winutil::fill_folder_dialog(again, u"C:\\Users\\me\\Helper"));
  EXPECT_TRUE(d.calls("PostMessageW").empty());
  // The text is written before the attempt to come to the front, so it is there even though the
  // fill failed.
  EXPECT_EQ(d.name_box_text(), u"C:\\Users\\me\\Helper");
  EXPECT_TRUE(d.exists(again));
  d.refuse_foreground = 0;
  // Filling the same dialog again is harmless: the text is replaced with the same path, and this
  // time OK goes through.
  EXPECT_TRUE(winutil::fill_folder_dialog(again, u"C:\\Users\\me\\Helper"));
  EXPECT_FALSE(d.exists(again));
}

TEST_F(Winutil, FillFolderDialogWithAnEmptyPathStillConfirms) {
  const Hwnd dlg = dialog_of(chrome);
  d.window(dlg).closes_on_ok = true;
  const Hwnd edit = d.add_window({.cls = u"Edit", .title = u"typed", .parent = dlg, .ctrl_id = 1152});
  d.add_window({.cls = u"Button", .parent = dlg, .ctrl_id = 1});
  EXPECT_TRUE(winutil::fill_folder_dialog(dlg, u""));
  // The empty path is really written and clears the old text, so OK does not confirm what was
  // there before.
  EXPECT_EQ(d.calls("SendMessageW").at(0).text, u"");
  EXPECT_FALSE(d.exists(edit));  // the dialog closed on OK
  // The dialog is gone and has no controls left, so the fill reports failure.
  EXPECT_FALSE(winutil::fill_folder_dialog(dlg, u"x"));
}

TEST_F(Winutil, TheFakeChromeOfTheWizardTests) {
  const Hwnd w = d.add_chrome_window(u"Extensions - Google Chrome", {-8, -8, 1928, 1048}, ScreenRect{0, 79, 1920, 1040});
  d.set_foreground(w);
  EXPECT_EQ(winutil::foreground_chrome(), w);
  EXPECT_EQ(winutil::page_rect(w), (ScreenRect{0, 79, 1920, 1040}));
  std::vector<std::size_t> batches;
  // The callback refers to a local vector, so it must not be called once this test body has ended.
  d.on_send_input = [&](const std::vector<winutil::_INPUT>& in) { batches.push_back(in.size()); };
  EXPECT_TRUE(winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  // Four records for Ctrl+L, 19 characters x 2 = 38 for the address, and two for Enter.
  EXPECT_EQ(batches, (std::vector<std::size_t>{4, 38, 2}));
  const Hwnd dlg = d.add_folder_dialog();
  EXPECT_EQ(winutil::find_chrome_dialog(), dlg);
  // No text has been set in the new dialog yet.
  EXPECT_EQ(d.name_box_text(), std::nullopt);
  EXPECT_TRUE(winutil::fill_folder_dialog(dlg, u"C:\\Users\\me\\Helper"));
  // The text stays readable after OK has closed the dialog, so a test can check it afterwards.
  EXPECT_EQ(d.name_box_text(), u"C:\\Users\\me\\Helper");
  EXPECT_EQ(winutil::find_chrome_dialog(), 0u);  // closed by its OK button
}

TEST_F(Winutil, TheNullDesktopFindsNothing) {
  // use_desktop gets a plain pointer, so this local must live through all the calls below.
  auto none = platform::null_desktop();
  winutil::use_desktop(none.get());
  EXPECT_EQ(winutil::foreground_chrome(), 0u);
  EXPECT_TRUE(winutil::top_windows().empty());
  // Handle 1 is not null, so these calls are not answered by a null check alone.
  EXPECT_FALSE(winutil::bring_to_front(1));
  EXPECT_FALSE(winutil::type_url_in_foreground_chrome(u"chrome://extensions"));
  EXPECT_FALSE(winutil::fill_folder_dialog(1, u"x"));
  EXPECT_EQ(winutil::page_rect(1), std::nullopt);
  // This and the next call return nothing; the test only requires that they come back.
  winutil::click_screen(1, 1);
  winutil::maximize(1);
}

TEST(UnicodeLower, MapsBeyondAscii) {
  // The last Σ becomes σ and not the word-final ς, so each character is mapped without regard to
  // its neighbours. The final letter takes two UTF-16 units, so mapping unit by unit would leave
  // it unchanged.
  EXPECT_EQ(platform::unicode_lower(u"Extensions – ÉTÉ ΣΑΣ Ⅻ 𐐀"), u"extensions – été σασ ⅻ 𐐨");
}

}  // namespace
