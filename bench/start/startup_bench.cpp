// Start-up figures under a real X server:
//  - from process start to the splash's first frame, against a bare Qt program that shows one
//    window of the same size (the floor any Qt program pays);
//  - from process start to the main window shown, and how far past the 1.2 s minimum;
//  - the CPU time the splash animation costs per second, against a same-size window that only
//    repaints a flat card at the same rate.
//
//   startup_bench BOARDLIFT [RUNS]     (run inside an X session)
//   startup_bench --splash-only BOARDLIFT   (the animation's cost alone)
//   startup_bench --peer               (the bare program, started by the bench itself)
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "start/entry.h"
#include "start/splash.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The bare program: one frameless translucent window of the splash's size, a flat card painted.
class Bare : public QWidget {
 public:
  Bare() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(start::SPLASH_W, start::SPLASH_H);
  }
  int frames = 0;
  bool report = false;  // the peer process tells when its first frame is painted

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x20, 0x28));
    p.drawRoundedRect(QRectF(10, 10, width() - 20, height() - 20), 26, 26);
    if (++frames == 1 && report) std::fprintf(stderr, "peer: frame %lld\n", now_ns());
  }
};

int peer_main(int argc, char** argv) {
  QApplication app(argc, argv);
  Bare w;
  w.report = true;
  w.show();
  QTimer::singleShot(300, &app, &QCoreApplication::quit);
  return QApplication::exec();
}

// Starts argv with the extra environment, reads its stderr until every wanted event has been
// seen (or 20 s), ends it, and returns each event's time in ms after the spawn.
std::map<std::string, double> time_process(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& extra_env,
                                           const std::vector<std::string>& wanted) {
  // The extra variables replace inherited ones of the same name (the first of two would win).
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    const std::string inherited(*e);
    if (std::none_of(extra_env.begin(), extra_env.end(),
                     [&](const std::string& v) { return name_of(v) == name_of(inherited); }))
      env_s.push_back(inherited);
  }
  for (const auto& e : extra_env) env_s.push_back(e);
  std::vector<char*> envp, args;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid = 0;
  const long long t0 = now_ns();
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);

  std::map<std::string, double> seen;
  std::string buf;
  char chunk[4096];
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (seen.size() < wanted.size() && Clock::now() < deadline) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      const std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      for (const auto& w : wanted) {
        const auto at = line.find(w + " ");
        if (at != std::string::npos) seen[w] = (std::atoll(line.c_str() + at + w.size() + 1) - t0) / 1e6;
      }
    }
  }
  kill(pid, SIGTERM);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seen;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU ms per wall second while `w` is shown and animating for `secs`; also its frames per second.
std::pair<double, double> cpu_per_second(QWidget& w, const std::function<int()>& frames, double secs) {
  w.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const int f0 = frames();
  const double c0 = cpu_seconds();
  QElapsedTimer wall;
  wall.start();
  while (wall.elapsed() < secs * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double elapsed = wall.elapsed() / 1000.0;
  const double cpu = cpu_seconds() - c0;
  const int f = frames() - f0;
  w.hide();
  return {cpu / elapsed * 1000, f / elapsed};
}

class BareAnimated : public Bare {
 public:
  BareAnimated() {
    connect(&t, &QTimer::timeout, this, [this] { update(); });
    t.start(16);
  }
  QTimer t;
};

// The splash's window drawing every layer of every frame afresh.
class Afresh : public QWidget {
 public:
  explicit Afresh(QPixmap icon_) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), icon(std::move(icon_)) {
    setAttribute(Qt::WA_TranslucentBackground);
    resize(start::SPLASH_W, start::SPLASH_H);
    connect(&t, &QTimer::timeout, this, [this] {
      angle = start::next_angle(angle);
      update();
    });
    t.start(16);
  }
  int frames = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    start::paint_splash(p, width(), height(), angle, icon, "en");
    ++frames;
  }

 private:
  QPixmap icon;
  int angle = 0;
  QTimer t;
};

int splash_cost(int argc, char** argv, const std::string& exe);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return peer_main(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench BOARDLIFT [RUNS] | startup_bench --splash-only BOARDLIFT\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--splash-only") == 0 && argc > 2)
    return splash_cost(argc, argv, std::filesystem::absolute(argv[2]).string());
  const std::string exe = std::filesystem::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const auto home = std::filesystem::temp_directory_path() / ("startup-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);

  std::vector<double> splash, window, over, peer;
  for (int i = 0; i < runs; ++i) {
    auto t = time_process({exe}, {"QT_LOGGING_RULES=boardlift.start.debug=true", "HOME=" + home.string(),
                                  "LOCALAPPDATA=" + home.string()},
                          {"splash frame", "first tick", "window shown"});
    if (t.size() == 3) {
      splash.push_back(t["splash frame"]);
      window.push_back(t["window shown"]);
      over.push_back(t["window shown"] - t["first tick"] - 1200);
    }
    auto p = time_process({self, "--peer"}, {}, {"peer: frame"});
    if (p.count("peer: frame")) peer.push_back(p["peer: frame"]);
  }
  std::filesystem::remove_all(home);
  if (splash.empty() || peer.empty()) {
    std::printf("startup: no complete run (%zu of %d)\n", splash.size(), runs);
    return 1;
  }
  const double s = median(splash), pr = median(peer);
  std::printf("startup: %zu runs, medians\n", splash.size());
  std::printf("  process start to the splash's first frame: %.1f ms (goal 150 ms)\n", s);
  std::printf("  the same for a bare Qt window of that size: %.1f ms; ratio %.2f\n", pr, s / pr);
  std::printf("  process start to the main window shown:    %.1f ms\n", median(window));
  std::printf("  main window after the 1.2 s minimum:       %.1f ms (goal 100 ms)\n", median(over));

  return splash_cost(argc, argv, exe);
}

// The splash's animation cost, in this process: the splash as it paints, the same window drawing
// every layer afresh each frame (as it once did), and a flat card repainted at the same rate;
// three rounds, medians.
namespace {
int splash_cost(int argc, char** argv, const std::string& exe) {
  QApplication app(argc, argv);
  for (const char* f : start::FONT_FILES)
    QFontDatabase::addApplicationFont(QString::fromStdString(std::filesystem::path(exe).parent_path().string()) +
                                      "/fonts/" + f);
  const QString icon_path =
      QString::fromStdString((std::filesystem::path(exe).parent_path() / "assets" / "icon.png").string());
  std::vector<double> cpu_s, fps_s, cpu_a, fps_a, cpu_b, fps_b;
  for (int round = 0; round < 3; ++round) {
    start::Splash sp("en", icon_path);
    const auto [c1, f1] = cpu_per_second(sp, [&] { return sp.frames(); }, 4);
    Afresh afresh(start::splash_icon(icon_path));
    const auto [c2, f2] = cpu_per_second(afresh, [&] { return afresh.frames; }, 4);
    BareAnimated bare;
    const auto [c3, f3] = cpu_per_second(bare, [&] { return bare.frames; }, 4);
    cpu_s.push_back(c1), fps_s.push_back(f1), cpu_a.push_back(c2), fps_a.push_back(f2);
    cpu_b.push_back(c3), fps_b.push_back(f3);
  }
  // Where a frame's time goes: the whole frame painted into an image, afresh and from its still
  // part, and the shadow alone.
  QImage img(start::SPLASH_W, start::SPLASH_H, QImage::Format_ARGB32_Premultiplied);
  const QPixmap icon = start::splash_icon(icon_path);
  const int reps = 200;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < reps; ++i) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    start::paint_splash(p, img.width(), img.height(), (i * 6) % 360, icon, "en");
  }
  const double frame_ms = t.nsecsElapsed() / 1e6 / reps;
  const QImage still = start::splash_still(img.width(), img.height(), 1, "en", Qt::LeftToRight);
  t.restart();
  for (int i = 0; i < reps; ++i) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    start::paint_splash_over(p, still, img.width(), (i * 6) % 360, icon, "en");
  }
  const double over_ms = t.nsecsElapsed() / 1e6 / reps;
  t.restart();
  for (int i = 0; i < reps; ++i) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    for (int k = 8; k >= 1; --k) p.drawRoundedRect(start::shadow_rect(k, img.width(), img.height()), 26 + k, 26 + k);
  }
  const double shadow_ms = t.nsecsElapsed() / 1e6 / reps;

  const double s = median(cpu_s), a = median(cpu_a), b = median(cpu_b);
  auto rounds = [](const std::vector<double>& v) {
    std::string out;
    for (double x : v) out += (out.empty() ? "" : ", ") + std::to_string(static_cast<int>(std::lround(x)));
    return out;
  };
  std::printf("splash animation, medians of 3 rounds of 4 s (CPU ms per second):\n");
  std::printf("  the splash:                              %.1f ms at %.0f frames/s (rounds %s)\n", s, median(fps_s),
              rounds(cpu_s).c_str());
  std::printf("  every layer drawn afresh each frame:     %.1f ms at %.0f frames/s (rounds %s)\n", a, median(fps_a),
              rounds(cpu_a).c_str());
  std::printf("  a flat card repainted at the same rate:  %.1f ms at %.0f frames/s (rounds %s)\n", b, median(fps_b),
              rounds(cpu_b).c_str());
  std::printf("  the splash against the flat card: %.2f (goal at most 2); drawn afresh against it: %.2f\n",
              b > 0 ? s / b : 0.0, b > 0 ? a / b : 0.0);
  std::printf("  one frame into an image: %.3f ms afresh (the eight shadow layers %.3f ms), %.3f ms from the still part\n",
              frame_ms, shadow_ms, over_ms);
  return 0;
}
}  // namespace
