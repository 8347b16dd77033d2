// Taking the foreground: the schedule of tries, and the Windows call sequence of one try,
// checked against a recording stand-in for user32 and kernel32.
#include "dialogs/box.h"
#include "dialogs/front.h"
#include "platform/foreground.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callback only records when it runs, so this checks the schedule alone, without any system
// call. The clock starts just before front_with, and every entry in `at` is therefore the time
// from the call to that try.
TEST(Front, OneCallGivesFourTriesAtTheirDelays) {
  QWidget w;
  w.show();
  std::vector<qint64> at;
  QElapsedTimer clock;
  clock.start();
  dialogs::front_with(&w, [&](QWidget* got) {
    EXPECT_EQ(got, &w);
    at.push_back(clock.elapsed());
  });
  (void)QTest::qWaitFor([&] { return at.size() >= 4; }, 5000);
  // The wait above ends at the fourth try. These further 100 ms let a surplus fifth one show up,
  // so the size check means exactly four.
  QTest::qWait(100);
  ASSERT_EQ(at.size(), 4u);
  const int* delay = dialogs::FRONT_DELAYS_MS;
  // Only lower bounds and the order are checked. A loaded machine can run a timer late, so upper
  // bounds would fail at random.
  for (size_t k = 0; k < 4; ++k) EXPECT_GE(at[k], delay[k]) << k;
  for (size_t k = 1; k < 4; ++k) EXPECT_LE(at[k - 1], at[k]);
}

// No event loop runs between front_with and the delete or the hide. The count stays 0 only if even
// the first try is deferred and each try looks at the window again when it fires.
TEST(Front, WindowGoneOrHiddenBeforeATryIsLeftAlone) {
  int runs = 0;
  auto* gone = new QWidget();
  gone->show();
  dialogs::front_with(gone, [&](QWidget*) { ++runs; });
  delete gone;
  QWidget hidden;
  hidden.show();
  dialogs::front_with(&hidden, [&](QWidget*) { ++runs; });
  hidden.hide();
  QTest::qWait(1400);
  EXPECT_EQ(runs, 0);
}

// A try on Windows begins by showing the window (the "show 42 5" below), so one that ran after the
// answer could bring a finished box back on screen.
TEST(Front, RealTriesOnAnAnsweredBoxDoNotShowItAgain) {
  auto* box = new dialogs::Box(nullptr, "T", "B", {{"OK", true}});
  box->show();
  box->_pick(0);  // answered at once, within the tries' 1.2 s
  EXPECT_FALSE(box->isVisible());
  QTest::qWait(1400);
  EXPECT_FALSE(box->isVisible());
  box->show();
  box->hide();
  delete box;  // tries still pending find it gone
  // Nothing is expected after this wait: a try that still used the deleted box could crash here,
  // and getting through is the result.
  QTest::qWait(1400);
}

// A stand-in for the system calls: a scripted foreground window and thread ids, and the log
// of calls in order.
class Recorder : public platform::ForegroundCalls {
 public:
  std::vector<platform::WindowHandle> fg_answers;  // successive answers of GetForegroundWindow
  std::uint32_t fg_thread = 0;
  std::uint32_t own_thread = 7;
  std::vector<std::string> log;

  void show_window(platform::WindowHandle w, int cmd) override {
    log.push_back("show " + std::to_string(w) + " " + std::to_string(cmd));
  }
  void bring_window_to_top(platform::WindowHandle w) override {
    log.push_back("top " + std::to_string(w));
  }
  platform::WindowHandle get_foreground_window() override {
    log.push_back("getfg");
    platform::WindowHandle h = fg_answers.empty() ? 0 : fg_answers.front();
    // The last answer is kept and repeated: {42} answers 42 every time, {99, 42} answers 99 once
    // and then 42, and an empty list answers 0.
    if (fg_answers.size() > 1) fg_answers.erase(fg_answers.begin());
    return h;
  }
  void keybd_event(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                   std::uintptr_t extra) override {
    log.push_back("key " + std::to_string(vk) + " " + std::to_string(scan) + " " +
                  std::to_string(flags) + " " + std::to_string(extra));
  }
  std::uint32_t get_window_thread_process_id(platform::WindowHandle w) override {
    log.push_back("thread_of " + std::to_string(w));
    return fg_thread;
  }
  std::uint32_t get_current_thread_id() override {
    log.push_back("own_thread");
    return own_thread;
  }
  void attach_thread_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    log.push_back("attach " + std::to_string(from) + " " + std::to_string(to) + " " +
                  (attach ? "1" : "0"));
  }
  void set_foreground_window(platform::WindowHandle w) override {
    log.push_back("setfg " + std::to_string(w));
  }
  void set_focus(platform::WindowHandle w) override { log.push_back("focus " + std::to_string(w)); }
  void switch_to_this_window(platform::WindowHandle w, bool alt_tab) override {
    log.push_back("switch " + std::to_string(w) + " " + (alt_tab ? "1" : "0"));
  }
};

struct SequenceCase {
  const char* name;
  std::vector<platform::WindowHandle> fg_answers;
  std::uint32_t fg_thread;
  std::vector<std::string> after_getfg;  // the calls after the first GetForegroundWindow
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }


class ForegroundSequence : public ::testing::TestWithParam<SequenceCase> {};

// Alt, virtual key 18, goes down with flags 0 and up with flags 2 (KEYEVENTF_KEYUP), then both
// thread ids are read. The 99 is fixed here, so a case that joins this list must have 99 as its
// first foreground window.
const std::vector<std::string> kAltTap = {"key 18 0 0 0", "key 18 0 2 0", "thread_of 99",
                                          "own_thread"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(ForegroundSequence, CallsInOrder) {
  const SequenceCase& c = GetParam();
  Recorder r;
  r.fg_answers = c.fg_answers;
  r.fg_thread = c.fg_thread;
  platform::take_foreground(r, 42);
  const std::vector<std::string> expected =
      join({"show 42 5", "top 42", "getfg"}, c.after_getfg);
  EXPECT_EQ(r.log, expected);
}

// The cases follow the branches for target 42. With 0 or 42 in front, one setfg is enough. With 99
// in front the Alt tap comes first, and a thread id of 0 or of 7, the recorder's own, needs no
// attaching. Thread 31 is attached around setfg and focus and always detached again; then a second
// getfg decides: 42 ends the try, 99 adds the switch.
INSTANTIATE_TEST_SUITE_P(
    Front, ForegroundSequence,
    ::testing::Values(
        SequenceCase{"nothing_in_front", {0}, 0, {"setfg 42"}},
        SequenceCase{"already_in_front", {42}, 0, {"setfg 42"}},
        SequenceCase{"other_window_thread_zero", {99}, 0, join(kAltTap, {"setfg 42"})},
        SequenceCase{"opener_of_same_thread", {99}, 7, join(kAltTap, {"setfg 42"})},
        SequenceCase{"other_program_then_in_front", {99, 42}, 31,
                     join(kAltTap, {"attach 7 31 1", "setfg 42", "focus 42", "attach 7 31 0",
                                    "getfg"})},
        SequenceCase{"other_program_still_in_front", {99, 99}, 31,
                     join(kAltTap, {"attach 7 31 1", "setfg 42", "focus 42", "attach 7 31 0",
                                    "getfg", "switch 42 1"})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
