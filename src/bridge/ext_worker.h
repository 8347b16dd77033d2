// One download job: the thread that serves the helper extension's loopback bridge, accepts the
// pins it posts, saves their pictures and videos on a pool of three threads, keeps the counters
// and reports through five signals until the job ends.
#pragma once

#include "bridge/constants.h"
#include "bridge/loopback_server.h"
#include "bridge/thread_pool.h"
#include "video_dl/net.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QThread>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

namespace bridge {

// The key-to-text function of a job: the text of a translation key, placeholders unfilled.
using Translate = std::function<QString(const QString&)>;

// The record sent with done. items() gives the nine keys in their order.
struct JobSummary {
  int ok = 0;
  int skipped = 0;
  int failed = 0;
  bool stopped = false;
  bool no_ext = false;
  bool login_needed = false;
  int images = 0;
  int videos = 0;
  qint64 bytes = 0;
  // The job ended on a failure of its own, not at one of its ends: the browser could not be
  // started, or a step failed (the output folder, the server). Not one of the record's keys:
  // items() and to_json() leave it out.
  bool error = false;
  // The browser's process ended at once on a failure: the one line it is told by (what the
  // browser printed first); empty otherwise. Not one of the record's keys either.
  QString start_failure;

  QList<QPair<QString, QVariant>> items() const;
  nlohmann::ordered_json to_json() const;
};

// Named values for a log line's placeholders, in the order given.
using Placeholders = std::vector<std::pair<QString, QString>>;

// The job's waits; the program keeps these values, tests may shorten them before start().
struct JobTiming {
  double tick = 0.4;          // seconds between two looks at whether the job is over
  double ext_wait = 40.0;     // seconds the extension has to ask for the job's parameters
  double silence = 120.0;     // seconds without a request after which the job gives up
  double stop_pause = 1.0;    // seconds of pause after a stop, before the server goes
};

class ExtWorker : public QThread {
  Q_OBJECT

 public:
  ExtWorker(const QString& url, const QString& out_dir, const QString& content, int limit,
            double delay, Translate tr, const QString& browser, const QString& profile,
            QObject* parent = nullptr, const QString& mode = QStringLiteral("show"));
  // Stops the job and waits for its thread, its open connections and its running downloads,
  // so that destroying a running job never destroys a running thread.
  ~ExtWorker() override;

  // Sets the stop flag and returns at once.
  void stop();
  // Does nothing.
  void resume();

  // The endpoint dispatcher of the bridge: runs on a request's thread; throws on a body it
  // cannot use (the bridge answers that with 500).
  nlohmann::ordered_json handle(const std::string& method, const std::string& path,
                                const nlohmann::ordered_json& body);

  // Emits the text of key with its {name} placeholders filled in, on log.
  void _t(const QString& key, const Placeholders& values = {});
  // Emits progress (accepted, limit), then stats (ok, skipped, failed); call without the lock.
  void _emit();
  // Whether the output folder holds an entry named pid, a dot and anything.
  bool _exists(const std::string& pid) const;
  // The pin ids the output folder's entries are named by: the part of each name before its
  // first dot, for the names that have one. One listing serves a whole POST /items.
  std::unordered_set<std::string> _saved_ids() const;
  // _exists for the pins of one request: the names the job saves itself are looked up
  // directly, any other name in one listing of the folder, made when a pin first needs it;
  // from then on that listing answers for the request's other pins.
  bool _exists(const std::string& pid, std::optional<std::unordered_set<std::string>>& listed) const;
  // Whether a limit is set and reached.
  bool _limit_hit() const;
  // The bridge server of this job, bound, not yet serving.
  std::unique_ptr<LoopbackServer> _make_server();

  // The picture task and its parts.
  void _image_task(const std::string& pid, const std::string& src);
  bool _fetch_image(const std::string& pid, const std::string& src);
  void _count(const std::string& kind, std::int64_t size);
  void _finish_task(const std::string& pid, bool ok);
  // The video task.
  void _video_task(const std::string& pid, const std::vector<std::string>& urls);

  // The summary of the job as it stands.
  JobSummary summary(bool no_ext, bool error = false, const QString& start_failure = {}) const;

  // Fields fixed at construction.
  const std::string url;                  // the page on the service's canonical host
  const std::filesystem::path out_dir;
  const std::string content;
  const int limit;
  const double delay;
  const Translate tr_text;               // the key-to-text function (Q_OBJECT already has a tr)
  const std::string browser;
  const std::string profile;
  const std::string mode;                 // "show" or "background"
  const std::string token;                // 32 lower-case hexadecimal digits
  std::atomic<int> port{0};
  JobTiming timing;
  // Asked on the job's thread when the helper never asked for the job: true when the helper is
  // found active in the profile, so that the silence is told as a page that did not load (the
  // site unreachable) instead of a missing helper. None: the helper counts as missing.
  std::function<bool()> helper_active;

  // Flags: only ever go from false to true.
  std::atomic<bool> _stop{false};
  std::atomic<bool> connected{false};
  std::atomic<bool> collect_done{false};
  std::atomic<bool> login_hit{false};
  std::atomic<double> last_seen;          // wall-clock seconds of the last authorised request

  // The job's lock (not re-entrant) and the counters it guards; the counters are atomics only
  // so that _emit and _limit_hit may read them without it.
  std::mutex lock;
  std::atomic<int> accepted{0};
  std::atomic<int> ok{0};
  std::atomic<int> skipped{0};
  std::atomic<int> failed{0};
  std::atomic<int> images{0};
  std::atomic<int> videos{0};
  std::atomic<std::int64_t> bytes{0};
  std::atomic<int> inflight{0};
  std::set<std::string> pending_video;

  std::unique_ptr<ThreadPool> pool;

  // What every download of this job uses: the proxy setting copied from NET when the job was
  // made (the window writes NET before it creates the job, and may write it again for the next
  // job while this one's downloads still run), and the stop flag, which ends them.
  const video_dl::JobContext downloads;

 signals:
  void log(const QString& text);
  void progress(int accepted, int limit);
  void stats(int ok, int skipped, int failed);
  void human(const QString& key);
  void done(const bridge::JobSummary& summary);

 protected:
  void run() override;

 private:
  // Saves one good answer of url as pid + ext; true when written and counted.
  bool _save_image(const std::string& pid, const std::string& url, const std::string& ext);
  // _fetch_image for a src already found to be a media URL.
  bool _fetch_media_image(const std::string& pid, const std::string& src);

  // Emits human with a notice key.
  void _human(const QString& key);

  std::unique_ptr<LoopbackServer> server_;
  // Held across every emission, so that progress and stats of one _emit arrive together; taken
  // after the job's lock when both are held, never the other way round.
  std::mutex emit_lock_;
};

// Wall-clock seconds, with fraction.
double now_seconds();

// The text with each {name} of values replaced by its value, in one pass.
QString fill_placeholders(const QString& text, const Placeholders& values);

}  // namespace bridge

Q_DECLARE_METATYPE(bridge::JobSummary)
