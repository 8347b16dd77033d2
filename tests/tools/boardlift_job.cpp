// boardlift_job: runs one download job without the window and prints every signal of the job as
// one JSON line on standard output, the last one being "done" with the job's summary.
// SIGINT or SIGTERM stops the job (as the window's Stop does); the tool exits once "done" came.
#include "bridge/ext_worker.h"
#include "bridge/json_text.h"
#include "support/log_texts.h"
#include "video_dl/net.h"

#include <QCoreApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

namespace {

using json = nlohmann::ordered_json;

const char* const USAGE = R"(Usage: boardlift_job --link URL --folder DIR [options]

Runs one download job: opens the browser profile on the page with the bridge's port and token in
the fragment, serves the helper extension, saves the pins, and prints every signal of the job as
one JSON line on standard output:
  {"signal": "log", "text": "..."}
  {"signal": "progress", "accepted": N, "limit": N}
  {"signal": "stats", "ok": N, "skipped": N, "failed": N}
  {"signal": "human", "key": "bg" | "fallback" | "hidden" | ""}
  {"signal": "done", "summary": {"ok": N, "skipped": N, "failed": N, "stopped": B, "no_ext": B,
                                 "login_needed": B, "images": N, "videos": N, "bytes": N}}
"done" is always the last line. SIGINT or SIGTERM stops the job. Exit status 0 once "done" came,
2 for bad arguments or a link that cannot be used.

Options:
  --link URL           board or pin link (required)
  --folder DIR         output folder (required; created when missing)
  --limit N            item limit, 0 = no limit (default 0)
  --delay S            pause in seconds after each picture (default 0)
  --content KIND       images, videos or both (default both)
  --mode MODE          show or background (default show)
  --profile NAME       Chrome profile folder name (default Default)
  --browser KEY        browser key (default chrome)
  --proxy-mode MODE    system, direct or custom (default system)
  --proxy TEXT         the custom proxy text (with --proxy-mode custom)
  --ext-wait S         seconds the extension has to ask for the job (default 40; for tests)
  --silence S          seconds of silence that end the job (default 120; for tests)
  --help               this text
)";

// Flushed after each line, so a program reading through a pipe sees a signal when it happens and
// not when a buffer fills.
void print(const json& line) {
  std::cout << bridge::to_json_text(line) << "\n" << std::flush;
}

// The handler does nothing but set this flag, since very little may be done inside a signal
// handler; the poll timer in main acts on it from the event loop.
std::atomic<bool> stop_asked{false};
void on_signal(int) { stop_asked = true; }

}  // namespace

int main(int argc, char** argv) {
  // Options missing from these defaults are told apart later with count(): link and folder are
  // then refused, while ext-wait and silence leave the job's own timing alone.
  std::map<std::string, std::string> opt = {
      {"limit", "0"},      {"delay", "0"},        {"content", "both"}, {"mode", "show"},
      {"profile", "Default"}, {"browser", "chrome"}, {"proxy-mode", "system"}, {"proxy", ""},
  };
  // Options are read in pairs: "--limit 5" stores "5" under "limit", and the inner ++i steps over
  // the value. A repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << USAGE;
      return 0;
    }
    // rfind with position 0 is a prefix test. The second half catches an option without a value,
    // such as "--limit" as the last argument.
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::cerr << "boardlift_job: bad argument " << a << "\n" << USAGE;
      return 2;
    }
    opt[a.substr(2)] = argv[++i];
  }
  static const char* known[] = {"link", "folder", "limit", "delay", "content", "mode", "profile",
                                "browser", "proxy-mode", "proxy", "ext-wait", "silence"};
  // The map is checked after parsing, defaults included, so a new default must also be listed in
  // known, or each run that gets this far ends with status 2.
  for (const auto& [k, v] : opt) {
    if (std::find(std::begin(known), std::end(known), k) == std::end(known)) {
      std::cerr << "boardlift_job: unknown option --" << k << "\n";
      return 2;
    }
  }
  if (!opt.count("link") || !opt.count("folder")) {
    std::cerr << "boardlift_job: --link and --folder are required\n" << USAGE;
    return 2;
  }

  QCoreApplication app(argc, argv);
  // The proxy settings are in place before the job exists, so none of its work can begin with
  // other ones.
  video_dl::NET.mode = opt["proxy-mode"];
  video_dl::NET.custom = opt["proxy"];

  std::unique_ptr<bridge::ExtWorker> job;
  // stoi and stod throw on text such as "abc" and on numbers out of range; like a failure in the
  // job's constructor, that ends in status 2.
  try {
    job = std::make_unique<bridge::ExtWorker>(
        QString::fromStdString(opt["link"]), QString::fromStdString(opt["folder"]),
        QString::fromStdString(opt["content"]), std::stoi(opt["limit"]), std::stod(opt["delay"]), testsupport::english_log_text,
        QString::fromStdString(opt["browser"]), QString::fromStdString(opt["profile"]), nullptr,
        QString::fromStdString(opt["mode"]));
    if (opt.count("ext-wait")) job->timing.ext_wait = std::stod(opt["ext-wait"]);
    if (opt.count("silence")) job->timing.silence = std::stod(opt["silence"]);
  } catch (const std::exception& e) {
    std::cerr << "boardlift_job: " << e.what() << "\n";
    return 2;
  }

  using W = bridge::ExtWorker;
  // With app as the context object, a signal emitted on another thread is queued to the main
  // thread, so lines are printed one after another and never mixed. The connections below do the
  // same.
  QObject::connect(job.get(), &W::log, &app, [](const QString& t) {
    print({{"signal", "log"}, {"text", t.toStdString()}});
  });
  QObject::connect(job.get(), &W::progress, &app, [](int a, int l) {
    print({{"signal", "progress"}, {"accepted", a}, {"limit", l}});
  });
  QObject::connect(job.get(), &W::stats, &app, [](int o, int s, int f) {
    print({{"signal", "stats"}, {"ok", o}, {"skipped", s}, {"failed", f}});
  });
  QObject::connect(job.get(), &W::human, &app, [](const QString& k) {
    print({{"signal", "human"}, {"key", k.toStdString()}});
  });
  // The loop is left only from here: a stop request alone does not quit, so the summary is printed
  // before the tool ends.
  QObject::connect(job.get(), &W::done, &app, [&app](const bridge::JobSummary& s) {
    print({{"signal", "done"}, {"summary", s.to_json()}});
    app.quit();
  });

  // Installed before the job starts, so an early Ctrl+C is remembered in the flag until the first
  // tick.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The flag is never cleared, so stop() is called again on each 50 ms tick until the loop ends
    // and has to bear repeated calls.
    if (stop_asked) job->stop();
  });
  poll.start(50);

  // Started after the connections are made, so that no early signal is missed.
  job->start();
  const int rc = app.exec();
  job.reset();  // stops and waits for everything of the job
  return rc;
}
