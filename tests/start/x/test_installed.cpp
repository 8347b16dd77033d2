// The real program as shipped, in a real X session: started through a link to the executable
// (its data must be found beside the executable itself), it shows the splash at once, then the
// main window in front and active, with the splash gone; the window's quit button ends it with
// status 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <thread>

#include "support/test_util.h"
#include "x_desktop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const MAIN_TITLE = "Olvenstra — Boardlift";

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// A started program; ended (SIGKILL) if the test leaves it running.
struct Child {
  pid_t pid = 0;
  int status = -1;
  bool exited = false;
  ~Child() {
    if (pid && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // True once the process has ended within `limit`; `status` then holds its exit status.
  bool wait_exit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        exited = true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

void spawn(Child& c, const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd = -1) {
  // The given variables replace inherited ones of the same name (the first of two would win).
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    const std::string inherited(*e);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& v) { return name_of(v) == name_of(inherited); }))
      env_s.push_back(inherited);
  }
  env_s.insert(env_s.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  ASSERT_EQ(posix_spawn(&c.pid, args[0], &fa, nullptr, args.data(), envp.data()), 0) << argv[0];
  posix_spawn_file_actions_destroy(&fa);
}

// Polls `cond` every 10 ms for up to `limit`.
bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

std::optional<xtest::XWindow> find(xtest::Desktop& x, pid_t pid, const std::function<bool(const xtest::XWindow&)>& pred) {
  for (const auto& w : x.windows())
    if (w.pid == pid && w.viewable && pred(w)) return w;
  return std::nullopt;
}

bool is_splash(const xtest::XWindow& w) { return w.type == "_NET_WM_WINDOW_TYPE_SPLASH"; }
bool is_main(const xtest::XWindow& w) { return w.title == QString::fromUtf8(MAIN_TITLE) && !is_splash(w); }

bool near(QColor c, QColor want, int tol = 12) {
  return std::abs(c.red() - want.red()) <= tol && std::abs(c.green() - want.green()) <= tol &&
         std::abs(c.blue() - want.blue()) <= tol;
}
bool red(QColor c) { return c.red() > 180 && c.green() < 80 && c.blue() < 100; }

// Where screenshots go: the folder given on the command line, else $BOARDLIFT_SCREENSHOTS.
std::string g_shots;

void save_shot(const QImage& img, const std::string& name) {
  const std::string dir = g_shots.empty() ? env_or("BOARDLIFT_SCREENSHOTS", "") : g_shots;
  if (dir.empty() || img.isNull()) return;
  fs::create_directories(dir);
  img.save(QString::fromStdString(dir + "/" + name));
}

// Where the quit button's centre lies inside a window of this size, as the probe works it out
// from the same window built offscreen with the same environment.
std::optional<QPoint> quit_button(const QSize& size, const std::vector<std::string>& env) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  Child probe;
  std::vector<std::string> e = env;
  e.push_back("QT_QPA_PLATFORM=offscreen");
  spawn(probe, {BOARDLIFT_QUIT_PROBE, std::to_string(size.width()), std::to_string(size.height())}, e, fds[1]);
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  if (!probe.wait_exit(30s) || probe.status != 0) return std::nullopt;
  int x = 0, y = 0;
  if (std::sscanf(out.c_str(), "%d %d", &x, &y) != 2) return std::nullopt;
  return QPoint(x, y);
}

struct Launch {
  const char* name;
  const char* lang;  // the LANG the program starts with
};

void PrintTo(const Launch& l, std::ostream* os) { *os << l.name; }

class InstalledProgram : public testing::TestWithParam<Launch> {};

TEST_P(InstalledProgram, SplashThenMainWindowThenQuitWithStatusZero) {
  const Launch r = GetParam();
  testsupport::TempDir home("start-x");
  // started through a link in another folder: the shipped data are found beside the real file
  const fs::path link_dir = home / "elsewhere";
  fs::create_directories(link_dir);
  fs::create_symlink(BOARDLIFT_EXE, link_dir / "boardlift");
  // a user who has had the first run already: no language question or tour over the window
  testsupport::write_file(home / "Olvenstra" / "Boardlift" / "settings.json",
                          R"({"tour_done": true, "lang_asked": true})");
  const std::vector<std::string> env = {"HOME=" + home.str(), "LOCALAPPDATA=" + home.str(),
                                        std::string("LANG=") + r.lang, std::string("LC_ALL=") + r.lang,
                                        "LANGUAGE=", "TZ=UTC", "QT_QPA_PLATFORM=xcb"};
  xtest::Desktop x;
  Child c;
  {
    testsupport::CurrentDir cwd(fs::temp_directory_path());
    spawn(c, {(link_dir / "boardlift").string()}, env);
  }

  // The splash first: 460 × 340, centred, the card and the red spinner on screen.
  std::optional<xtest::XWindow> splash;
  ASSERT_TRUE(wait_for([&] { return (splash = find(x, c.pid, is_splash)).has_value(); }, 10s)) << "no splash";
  EXPECT_FALSE(find(x, c.pid, is_main)) << "the splash comes before the main window";
  EXPECT_EQ(splash->rect.size(), QSize(460, 340));
  const auto red_on_ring = [](const QImage& img) {
    int n = 0;
    for (int deg = 0; deg < 360; deg += 5) {
      const double a = deg * std::numbers::pi / 180;
      if (red(img.pixelColor(int(230 + 74 * std::cos(a)), int(126 - 74 * std::sin(a))))) ++n;
    }
    return n;
  };
  // a few frames in: the first ones may come late on a loaded machine
  QImage shot;
  int ring_red = 0;
  wait_for([&] {
    shot = x.grab(splash->rect);
    ring_red = red_on_ring(shot);
    return near(shot.pixelColor(230, 20), QColor(0x1d, 0x20, 0x28), 16) && ring_red >= 14;
  }, 5s);
  save_shot(shot, std::string("splash_real_") + r.name + ".png");
  EXPECT_TRUE(near(shot.pixelColor(230, 20), QColor(0x1d, 0x20, 0x28), 16)) << "the card's top";
  EXPECT_TRUE(near(shot.pixelColor(100, 298), QColor(0x2a, 0x2e, 0x39)) ||
              red(shot.pixelColor(100, 298)))
      << "the bar";
  EXPECT_GE(ring_red, 14) << "about 100 degrees of the ring are red";
  EXPECT_LE(ring_red, 24);

  // Then the main window, in front and active, and the splash gone.
  std::optional<xtest::XWindow> win;
  ASSERT_TRUE(wait_for([&] { return (win = find(x, c.pid, is_main)).has_value(); }, 20s)) << "no main window";
  EXPECT_TRUE(wait_for([&] { return !find(x, c.pid, is_splash); }, 5s)) << "the splash closes";
  EXPECT_TRUE(wait_for([&] { return x.active() == win->id; }, 5s)) << "the main window is active";
  std::this_thread::sleep_for(500ms);
  win = find(x, c.pid, is_main);
  ASSERT_TRUE(win);
  save_shot(x.grab(win->rect), std::string("window_real_") + r.name + ".png");

  // The quit button ends the program with status 0.
  const auto at = quit_button(win->rect.size(), env);
  ASSERT_TRUE(at) << "the probe could not place the quit button";
  // the window manager may still be placing the window: click where it is now, once it stays put
  QRect placed;
  wait_for([&] {
    const auto now = find(x, c.pid, is_main);
    const bool still = now && now->rect == placed;
    if (now) placed = now->rect;
    if (!still) std::this_thread::sleep_for(200ms);
    return still;
  }, 5s);
  ASSERT_EQ(placed.size(), win->rect.size()) << "the window changed its size";
  x.click(placed.x() + at->x(), placed.y() + at->y());
  const bool ended = c.wait_exit(15s);
  if (!ended) {
    save_shot(x.grab(QRect(0, 0, 1920, 1080)), std::string("quit_failed_") + r.name + ".png");
    for (const auto& w : x.windows())
      std::printf("window %s type %s at %d,%d %dx%d viewable %d\n", qPrintable(w.title), w.type.c_str(), w.rect.x(),
                  w.rect.y(), w.rect.width(), w.rect.height(), int(w.viewable));
  }
  ASSERT_TRUE(ended) << "still running after the quit button at " << at->x() << "," << at->y() << " of the window at "
                     << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
  EXPECT_EQ(c.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, InstalledProgram,
                         testing::Values(Launch{"en", "C.UTF-8"}, Launch{"fa", "fa_IR.UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_shots = argv[1];
  return RUN_ALL_TESTS();
}
