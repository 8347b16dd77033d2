// CPU cost of the overlay's pulsing rings. The overlay covers a 1920×1080 area with a hole and
// animates (its own 60 ms timer) for a number of seconds; the same overlay with a paint that
// only dims (no rings) runs for as long, in alternating rounds. Reported: CPU time per second
// of animation of this process and of the X server and compositor (the processes started
// beside it by with_x.sh), and what the rings add as a share of one core.
#include "spotlight/spotlight.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTimer>

#include <ctime>
#include <cstdio>
#include <unistd.h>

namespace {

// The overlay as it is, but painting only its dimmed fill.
class PlainOverlay : public spotlight::Spotlight {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), QColor(0, 0, 0, 190));
  }
};

double own_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// user + system time of a process from /proc/<pid>/stat, in seconds.
double proc_cpu_seconds(int pid) {
  QFile f(QString("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = f.readAll();
  const int close = line.lastIndexOf(')');
  const QList<QByteArray> fields = line.mid(close + 2).split(' ');
  // fields[0] is the state (field 3); utime and stime are fields 14 and 15
  if (fields.size() < 13) return 0;
  const double ticks = fields[11].toDouble() + fields[12].toDouble();
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The X server and compositor: our siblings, started by the same with_x.sh.
QList<int> display_processes() {
  QList<int> out;
  const pid_t parent = getppid();
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const int pid = entry.toInt(&ok);
    if (!ok) continue;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QByteArray name = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == parent && (name == "Xvfb" || name == "xcompmgr"))
      out.append(pid);
  }
  return out;
}

double display_cpu_seconds(const QList<int>& pids) {
  double sum = 0;
  for (int pid : pids) sum += proc_cpu_seconds(pid);
  return sum;
}

void run_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Figures {
  double own = 0;      // CPU seconds of this process
  double display = 0;  // CPU seconds of X server and compositor
  double wall = 0;     // seconds animated
  int frames = 0;
};

Figures animate(spotlight::Spotlight& overlay, int seconds, const QList<int>& display) {
  const QRect area(0, 0, 1920, 1080);
  overlay.set_area(area, QRect(700, 420, 520, 120));
  overlay.show();
  run_for(500);  // mapped and composited before the clock starts
  const double own0 = own_cpu_seconds(), disp0 = display_cpu_seconds(display);
  timespec w0{}, w1{};
  clock_gettime(CLOCK_MONOTONIC, &w0);
  run_for(seconds * 1000);
  clock_gettime(CLOCK_MONOTONIC, &w1);
  Figures f;
  f.own = own_cpu_seconds() - own0;
  f.display = display_cpu_seconds(display) - disp0;
  f.wall = (w1.tv_sec - w0.tv_sec) + (w1.tv_nsec - w0.tv_nsec) / 1e9;
  overlay.hide();
  run_for(200);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 8;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  const QList<int> display = display_processes();

  Figures rings, plain;
  for (int r = 0; r < rounds; ++r) {
    // a fresh overlay each round, so neither kind profits from the other's warm caches
    {
      PlainOverlay o;
      Figures f = animate(o, seconds, display);
      plain.own += f.own; plain.display += f.display; plain.wall += f.wall;
    }
    {
      spotlight::Spotlight o;
      Figures f = animate(o, seconds, display);
      rings.own += f.own; rings.display += f.display; rings.wall += f.wall;
    }
  }
  const auto pct = [](double cpu, double wall) { return 100.0 * cpu / wall; };
  std::printf("spotlight 1920x1080, %d rounds of %d s each, 60 ms frames\n", rounds, seconds);
  std::printf("  this process:  rings %.2f %% of a core, plain %.2f %%, ratio %.2f\n",
              pct(rings.own, rings.wall), pct(plain.own, plain.wall),
              plain.own > 0 ? rings.own / plain.own : 0.0);
  if (!display.isEmpty())
    std::printf("  X server and compositor (%lld processes): rings %.2f %%, plain %.2f %%\n",
                static_cast<long long>(display.size()), pct(rings.display, rings.wall),
                pct(plain.display, plain.wall));
  const double added = pct(rings.own, rings.wall) - pct(plain.own, plain.wall);
  std::printf("  the rings add %.2f %% of one core in this process (goal: below 5 %%)\n", added);
  return 0;
}
