// The main window under a big job: 5,000 small pictures at pause 0, the helper extension played by
// a script over the real bridge, the pictures served by a local media server (the job's proxy).
// The same job through the job tool (tests/tools/boardlift_job, no window) is the peer: the
// window's job must take no more than 1.1 times as long. While the window's job runs, a 5 ms timer
// on the GUI thread measures how late the event loop runs it (p50, p99, max; goal: never above
// 50 ms). The same again with the profile's Secure Preferences and Preferences (about 5 MB each, 200
// extensions, the helper switched on and off in turn) rewritten every 2.5 s as Chrome does while
// the user browses: the lateness must hold, and the status line must end as a fresh inspection
// draws it. Also: building the window, its first paint, and the language pass across a switch.
//
//   window_bench [--pins N] [--runs R] [--job-tool PATH]
#include "app/bridge_client.h"
#include "app/meta.h"
#include "app/settings.h"
#include "app/window.h"
#include "bridge/ext_worker.h"
#include "browsers/browsers.h"
#include "dialogs/box.h"
#include "support/http_server.h"
#include "support/test_util.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// The scripted extension's pause between two batches of pins (0: as fast as the bridge answers).
int g_pace_ms = 0;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

double median(std::vector<double> v) { return pct(std::move(v), 0.5); }

// One bridge request of the scripted extension.
json call(int port, const std::string& token, const std::string& method, const std::string& path,
          const json& body = nullptr) {
  return json::parse(bridge_client::call(port, token, method, path, body).body, nullptr, false);
}

// The scripted helper extension: waits for Chrome's launch (the fake browser writes its
// arguments), asks for the job, posts every pin in batches of 25 (g_pace_ms apart) and reports
// the end.
void play_extension(const fs::path& args_file, int pins) {
  for (int i = 0; i < 20000 && !fs::exists(args_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::ifstream in(args_file);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  fs::remove(args_file);
  const auto at = last.find("#olvenstra=");
  if (at == std::string::npos) return;
  const std::string frag = last.substr(at + 11);
  const int port = std::stoi(frag.substr(0, frag.find(':')));
  const std::string token = frag.substr(frag.find(':') + 1);
  call(port, token, "GET", "/job");
  for (int i = 0; i < pins; i += 25) {
    json batch = json::array();
    for (int k = i; k < std::min(pins, i + 25); ++k) {
      const std::string id = std::to_string(770000000000000 + k);
      batch.push_back({{"id", id}, {"src", "http://i.pinimg.com/236x/aa/bb/cc/" + id + ".jpg"}});
    }
    call(port, token, "POST", "/items", {{"pins", batch}});
    if (g_pace_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_pace_ms));
  }
  call(port, token, "POST", "/progress", {{"state", "done"}});
}

// An extension entry padded the way Chrome's own are (permissions, granted hosts, manifest).
json padded_entry(int i, const std::string& path, const json& manifest) {
  json e = {{"path", path}, {"location", 4}, {"state", 1}, {"creation_flags", 38}};
  json hosts = json::array();
  for (int h = 0; h < 400; ++h) hosts.push_back("https://site" + std::to_string(i) + "-" + std::to_string(h) + ".example/*");
  json m = manifest.is_null() ? json{{"name", "Extension " + std::to_string(i)}, {"version", "1." + std::to_string(i)},
                                     {"manifest_version", 3}, {"host_permissions", hosts}}
                              : manifest;
  e["manifest"] = m;
  e["granted_permissions"] = {{"api", {"storage", "tabs", "scripting"}}, {"explicit_host", hosts}};
  return e;
}

// Chrome at work on the profile: both settings files written again (to a new file, then renamed
// over the old, as Chrome writes them) every period: first with the helper on (the job's Start
// looks at it), then switched off and on in turn.
class ProfileWriter {
 public:
  ProfileWriter(const fs::path& profile, const std::string& helper_dir, std::chrono::milliseconds period)
      : dir_(profile) {
    const json shipped = json::parse(testsupport::read_file(fs::path(app::EXT_SRC) / "manifest.json"));
    for (int state : {1, 0}) {
      json settings = json::object();
      for (int i = 0; i < 199; ++i) {
        std::string id(32, 'a');
        for (int k = 0, n = i; k < 4; ++k, n /= 16) id[31 - k] = static_cast<char>('a' + n % 16);
        settings[id] = padded_entry(i, (profile / ("ext" + std::to_string(i))).string(), nullptr);
      }
      json helper = padded_entry(999, helper_dir, shipped);
      helper["state"] = state;
      settings["pppppppppppppppppppppppppppppppp"] = helper;
      texts_.push_back({json{{"extensions", {{"settings", settings}}}}.dump(),
                        json{{"extensions", {{"settings", settings}, {"ui", {{"developer_mode", true}}}}}}.dump()});
    }
    write(0);
    thread_ = std::thread([this, period] {
      std::unique_lock<std::mutex> lock(m_);
      for (int n = 1; !cv_.wait_for(lock, period, [this] { return stop_; }); ++n) write(n % 2);
    });
  }
  ~ProfileWriter() {
    {
      std::lock_guard<std::mutex> hold(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  double megabytes() const { return double(texts_[0].first.size() + texts_[0].second.size()) / 1048576.0; }
  int writes() const { return writes_; }

 private:
  void write(int which) {
    for (const auto& [name, text] : {std::pair{"Secure Preferences", &texts_[which].first},
                                     std::pair{"Preferences", &texts_[which].second}}) {
      testsupport::write_file(dir_ / (std::string(name) + ".tmp"), *text);
      fs::rename(dir_ / (std::string(name) + ".tmp"), dir_ / name);
    }
    ++writes_;
  }
  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> texts_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<int> writes_{0};
  std::thread thread_;
};

struct Env {
  testsupport::TempDir dir{"window-bench"};
  // A fresh media server for every job: the test server keeps each connection's thread until it
  // stops, and a job makes thousands of connections.
  std::unique_ptr<testsupport::HttpServer> media;
  fs::path args;
  void new_media() {
    media.reset();
    media = std::make_unique<testsupport::HttpServer>();
    testsupport::Reply r;
    r.body = std::string(2048, 'x');
    r.content_type = "image/jpeg";
    media->set_fallback([r](const testsupport::Request&) { return r; });
  }
  Env() {
    args = dir / "args";
    fs::create_directories(dir / "home/Documents");
    testsupport::write_script(dir / "bin/google-chrome-stable",
                              "out='" + args.string() + "'\n: > \"$out.tmp\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n/bin/mv \"$out.tmp\" \"$out\"\n");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("LOCALAPPDATA", (dir / "local").c_str(), 1);
    ::setenv("CHROME_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string path = (dir / "bin").string() + ":/usr/bin:/bin";
    ::setenv("PATH", path.c_str(), 1);
    browsers::reload_environment();
    testsupport::write_file(dir / "config/google-chrome/Local State", R"({"profile":{"info_cache":{"Default":{"name":"P"}}}})");
    fs::create_directories(dir / "config/google-chrome/Default");
  }
  void helper_loaded(const std::string& folder) {
    const json sp = {{"extensions", {{"settings", {{"abcdefghabcdefghabcdefghabcdefgh",
                                                    {{"path", folder}, {"location", 4}, {"state", 1}}}}}}}};
    testsupport::write_file(dir / "config/google-chrome/Default/Secure Preferences", sp.dump());
  }
};

// The job through the window; returns its seconds from the click to "done" and the loop's lateness.
double window_job(Env& env, app::Window& w, int pins, const fs::path& out, std::vector<double>& late_ms,
                  int* status_changes = nullptr, int* status_reads = nullptr) {
  fs::remove_all(out);
  env.new_media();
  w.e_url->setText("https://www.pinterest.com/bench/board/");
  w.e_folder->setText(QString::fromStdString(out.string()));
  w.s_limit->setValue(0);
  w.s_delay->setValue(0);
  w.c_proxy->setCurrentIndex(2);
  w.e_proxy->setText(QString::fromStdString(env.media->authority()));
  std::thread ext(play_extension, env.args, pins);
  Clock::time_point done_at{};
  bool done = false;
  const auto t0 = Clock::now();
  QElapsedTimer gap;
  QString line = w.l_ext->text();
  bool reading = w._status_reading();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    late_ms.push_back(std::max(0.0, double(gap.nsecsElapsed()) / 1e6 - 5.0));
    if (late_ms.back() > 30 && std::getenv("WINDOW_BENCH_DEBUG"))
      std::fprintf(stderr, "late %.1f ms at %.2f s, done %d, modal %d\n", late_ms.back(), since(t0), int(done),
                   int(QApplication::activeModalWidget() != nullptr));
    gap.restart();
    if (status_changes && w.l_ext->text() != line) {
      line = w.l_ext->text();
      ++*status_changes;
    }
    if (status_reads && reading && !w._status_reading()) ++*status_reads;
    reading = w._status_reading();
    // the summary at the end is answered at once
    if (auto* box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget())) box->_pick(0);
  });
  w.b_start->click();
  QObject::connect(w.worker.get(), &bridge::ExtWorker::done, &w, [&] {
    done_at = Clock::now();
    done = true;
  });
  gap.start();
  probe.start(5);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  probe.stop();
  ext.join();
  while (w.running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  return std::chrono::duration<double>(done_at - t0).count();
}

// The same job through the job tool; seconds from its start to its "done" line.
double tool_job(Env& env, const QString& tool, int pins, const fs::path& out) {
  fs::remove_all(out);
  env.new_media();
  QProcess p;
  std::thread ext(play_extension, env.args, pins);
  const auto t0 = Clock::now();
  p.start(tool, {"--link", "https://www.pinterest.com/bench/board/", "--folder", QString::fromStdString(out.string()),
                 "--limit", "0", "--delay", "0", "--proxy-mode", "custom", "--proxy",
                 QString::fromStdString(env.media->authority())});
  double secs = 0;
  QByteArray buf;
  while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
    p.waitForReadyRead(100);
    buf += p.readAll();
    if (buf.contains("\"signal\":\"done\"") || buf.contains("\"signal\": \"done\"")) {
      if (secs == 0) secs = since(t0);
    }
    if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) break;
  }
  p.waitForFinished(30000);
  ext.join();
  return secs > 0 ? secs : since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  int pins = 5000, runs = 3;
  QString tool = QStringLiteral(BOARDLIFT_BINARY_DIR "/tests/tools/boardlift_job");
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--pins") pins = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--job-tool") tool = QString::fromLocal8Bit(argv[i + 1]);
  }
  Env env;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (!fs::exists(app::EXT_SRC)) {
    std::error_code ec;
    fs::create_symlink(fs::path(BOARDLIFT_SOURCE_DIR) / "extension", app::EXT_SRC, ec);
  }
  testsupport::write_file(app::SETTINGS, R"({"lang":"en","lang_asked":true,"tour_done":true,"reviewed":true})");

  // building the window, and its first paint
  std::vector<double> build_ms, paint_ms;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    auto* w = new app::Window();
    build_ms.push_back(since(t0) * 1000);
    struct PaintSeen : QObject {
      bool seen = false;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) seen = true;
        return false;
      }
    } f;
    w->installEventFilter(&f);
    const auto t1 = Clock::now();
    w->show();
    while (!f.seen) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    paint_ms.push_back(since(t1) * 1000);
    w->removeEventFilter(&f);
    delete w;
  }
  std::printf("window built: median %.1f ms; shown to first paint: median %.1f ms (5 windows)\n", median(build_ms),
              median(paint_ms));

  app::Window w;
  w.show();
  QCoreApplication::processEvents();
  env.helper_loaded(w.ext_dir);
  std::vector<double> ext_ms;
  for (int i = 0; i < 10; ++i) {
    const auto t0 = Clock::now();
    w.refresh_ext();
    QCoreApplication::processEvents();
    ext_ms.push_back(since(t0) * 1000);
  }
  std::printf("helper status refresh with its redraw: median %.2f ms, max %.2f ms (10 ticks)\n", median(ext_ms),
              pct(ext_ms, 1.0));
  std::vector<double> lang_ms;
  for (int i = 0; i < 20; ++i) {
    w.lang = i % 2 ? QStringLiteral("en") : QStringLiteral("fa");
    const auto t0 = Clock::now();
    w.apply_lang();
    lang_ms.push_back(since(t0) * 1000);
    QCoreApplication::processEvents();
  }
  w.lang = QStringLiteral("en");
  w.apply_lang();
  std::printf("apply_lang across a switch: median %.2f ms, max %.2f ms (20 switches)\n", median(lang_ms),
              pct(lang_ms, 1.0));

  // Two paces of the scripted extension: a flood (every batch as soon as the last is answered,
  // 5,000 pins posted in well under a second) and batches 5 ms apart (still far faster than a
  // page scrolls).
  for (const int pace : {0, 5}) {
    g_pace_ms = pace;
    std::vector<double> win_s, tool_s, late;
    for (int r = 0; r < runs; ++r) {
      tool_s.push_back(tool_job(env, tool, pins, env.dir / "out-tool"));
      win_s.push_back(window_job(env, w, pins, env.dir / "out-window", late));
      const auto n = std::distance(fs::directory_iterator(env.dir / "out-window"), fs::directory_iterator{});
      std::printf("  pace %d ms, run %d: window %.2f s (%ld files), tool %.2f s\n", pace, r + 1, win_s.back(), long(n),
                  tool_s.back());
    }
    std::printf("job of %d pictures at pause 0, batches %d ms apart: window %.2f s, job tool %.2f s (medians of %d): "
                "ratio %.3f (goal <= 1.1)\n",
                pins, pace, median(win_s), median(tool_s), runs, median(win_s) / median(tool_s));
    std::printf("  GUI event loop lateness during the window's jobs (5 ms timer, %zu ticks): p50 %.2f ms, p99 %.2f ms, "
                "max %.2f ms (goal: max <= 50 ms)\n",
                late.size(), pct(late, 0.5), pct(late, 0.99), pct(late, 1.0));
  }

  // Chrome rewriting the profile's two files every tick of the status line while the job runs.
  {
    g_pace_ms = 0;
    const fs::path profile = env.dir / "config/google-chrome/Default";
    std::vector<double> win_s, late, fresh_ms;
    int changes = 0, writes = 0, reads = 0;
    double mb = 0;
    bool same = true;
    for (int r = 0; r < runs; ++r) {
      ProfileWriter chrome(profile, w.ext_dir, std::chrono::milliseconds(2500));
      mb = chrome.megabytes();
      win_s.push_back(window_job(env, w, pins, env.dir / "out-window", late, &changes, &reads));
      writes += chrome.writes();
    }
    // The files at rest: once the tick has read them, the line is what a fresh look draws.
    const auto settle = Clock::now();
    while (since(settle) < 3.5 || w._status_reading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString ticked = w.l_ext->text();
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      w.inspect();
      fresh_ms.push_back(since(t0) * 1000);
    }
    w._status_stamp.clear();
    w.refresh_ext();
    same = ticked == w.l_ext->text();
    std::printf("job of %d pictures with Chrome rewriting its two settings files (%.1f MB) every 2.5 s: window %.2f s "
                "(median of %d), %d rewrites; during the jobs the tick read them %d times and the line changed %d times\n",
                pins, mb, median(win_s), runs, writes, reads, changes);
    std::printf("  GUI event loop lateness (5 ms timer, %zu ticks): p50 %.2f ms, p99 %.2f ms, max %.2f ms (goal: max <= "
                "50 ms); one inspection of these files takes %.1f ms (median of 5)\n",
                late.size(), pct(late, 0.5), pct(late, 0.99), pct(late, 1.0), median(fresh_ms));
    std::printf("  the status line at rest says what a fresh inspection says: %s\n", same ? "yes" : "NO");
  }
  return 0;
}
