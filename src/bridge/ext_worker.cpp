/*
 * Runs one download job on its own thread: it makes the output folder, the pool and the loopback
 * server, opens the browser on the page and then polls until an end is reached. Requests are
 * handled on server threads and downloads on pool threads; they meet the polling loop through
 * atomics, the job's lock and the emission lock. A finished collection, a reached limit or a long
 * silence ends the job only when inflight is 0 and pending_video is empty, while a stop ends it at
 * the next look. In each case the server is shut down before done, the last signal, is emitted.
 */
#include "bridge/ext_worker.h"

#include "platform/error_text.h"
#include "platform/utf8_path.h"
#include "bridge/pins.h"
#include "browsers/browsers.h"

#include <chrono>
#include <thread>

namespace bridge {

namespace {

// Every value but "background" becomes "show", so GET /job can hand out only these two.
std::string normal_mode(const QString& mode) {
  return mode == QLatin1String("background") ? "background" : "show";
}

void sleep_seconds(double s) {
  if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Registers JobSummary once, so that done can be queued across threads.
const int job_summary_type = qRegisterMetaType<bridge::JobSummary>("bridge::JobSummary");

}  // namespace

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A value already inserted is not scanned again, so braces inside it stay. Unknown names stay as
// written: with id = 7, "{id} of {n}" gives "7 of {n}".
QString fill_placeholders(const QString& text, const Placeholders& values) {
  if (values.empty()) return text;
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == QLatin1Char('{')) {
      qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
      if (close > i) {
        const QString name = text.mid(i + 1, close - i - 1);
        bool found = false;
        for (const auto& [k, v] : values) {
          if (k == name) {
            out += v;
            found = true;
            break;
          }
        }
        if (found) {
          i = close + 1;
          continue;
        }
      }
    }
    // After an unknown name only the brace is copied and the scan goes on right behind it, so a
    // placeholder inside is still found: "{a{id}" with id = 7 gives "{a7".
    out += text[i];
    ++i;
  }
  return out;
}

// Keep the keys and their order in step with to_json.
QList<QPair<QString, QVariant>> JobSummary::items() const {
  return {{"ok", ok},           {"skipped", skipped},
          {"failed", failed},   {"stopped", stopped},
          {"no_ext", no_ext},   {"login_needed", login_needed},
          {"images", images},   {"videos", videos},
          {"bytes", QVariant::fromValue<qint64>(bytes)}};
}

nlohmann::ordered_json JobSummary::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["ok"] = ok;
  j["skipped"] = skipped;
  j["failed"] = failed;
  j["stopped"] = stopped;
  j["no_ext"] = no_ext;
  j["login_needed"] = login_needed;
  j["images"] = images;
  j["videos"] = videos;
  j["bytes"] = bytes;
  return j;
}

ExtWorker::ExtWorker(const QString& url_, const QString& out_dir_, const QString& content_,
                     int limit_, double delay_, Translate tr_, const QString& browser_,
                     const QString& profile_, QObject* parent, const QString& mode_)
    : QThread(parent),
      url(browsers::to_www(url_.toStdString())),
      out_dir(platform::u8path(out_dir_.toStdString())),
      content(content_.toStdString()),
      limit(limit_),
      delay(delay_),
      tr_text(std::move(tr_)),
      browser(browser_.toStdString()),
      profile(profile_.toStdString()),
      mode(normal_mode(mode_)),
      token(new_token()),
      last_seen(now_seconds()),
      downloads(video_dl::NET, [this] { return _stop.load(); }) {
  (void)job_summary_type;
}

ExtWorker::~ExtWorker() {
  stop();           // also ends the downloads under way within a moment
  wait();
  { std::lock_guard g(emit_lock_); }  // run's last act; orders its writes before ours
  // Goes before the pool, because a request thread still inside handle may submit to it.
  server_.reset();  // ends open connections and waits for their threads
  pool.reset();     // drops queued downloads and waits for the running ones
}

void ExtWorker::stop() { _stop = true; }

void ExtWorker::resume() {}

void ExtWorker::_t(const QString& key, const Placeholders& values) {
  // The text is made before the lock is taken, so tr_text does not run under emit_lock_; without
  // tr_text the key itself is logged.
  const QString text = fill_placeholders(tr_text ? tr_text(key) : key, values);
  std::lock_guard g(emit_lock_);
  emit log(text);
}

void ExtWorker::_emit() {
  std::lock_guard g(emit_lock_);
  emit progress(accepted.load(), limit);
  emit stats(ok.load(), skipped.load(), failed.load());
}

void ExtWorker::_human(const QString& key) {
  std::lock_guard g(emit_lock_);
  emit human(key);
}

namespace {

// Whether the folder holds one of the names the job saves itself for pid.
bool saved_by_a_job(const std::filesystem::path& dir, const std::string& pid) {
  std::error_code ec;
  for (const char* ext : {".jpg", ".png", ".webp", ".gif", ".mp4", ".ts"})
    if (std::filesystem::exists(dir / platform::u8path(pid + ext), ec)) return true;
  return false;
}

}  // namespace

bool ExtWorker::_exists(const std::string& pid) const {
  // the names the job itself saves are looked up directly; any other name needs the listing
  if (saved_by_a_job(out_dir, pid)) return true;
  std::error_code ec;
  // The dot belongs to the prefix, so pin 12 is not taken as saved because of "123.jpg".
  const std::u8string prefix = platform::u8path(pid + ".").u8string();
  std::filesystem::directory_iterator it(out_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().u8string().starts_with(prefix)) return true;
  }
  return false;
}

std::unordered_set<std::string> ExtWorker::_saved_ids() const {
  std::unordered_set<std::string> ids;
  std::error_code ec;
  std::filesystem::directory_iterator it(out_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = platform::u8string(it->path().filename());
    const auto dot = name.find('.');
    // "12.part.jpg" gives 12; a name that begins with its dot would give an empty id and is left
    // out.
    if (dot != std::string::npos && dot > 0) ids.insert(name.substr(0, dot));
  }
  return ids;
}

bool ExtWorker::_exists(const std::string& pid, std::optional<std::unordered_set<std::string>>& listed) const {
  // Once the request has listed the folder, the listing answers for its other pins: looking up
  // the job's own names one by one for each new pin cost the pool's threads time.
  if (listed) return listed->count(pid) > 0;
  if (saved_by_a_job(out_dir, pid)) return true;
  listed = _saved_ids();
  return listed->count(pid) > 0;
}

bool ExtWorker::_limit_hit() const { return limit != 0 && accepted.load() >= limit; }

JobSummary ExtWorker::summary(bool no_ext, bool error, const QString& start_failure) const {
  JobSummary s;
  s.error = error;
  s.start_failure = start_failure;
  s.ok = ok;
  s.skipped = skipped;
  s.failed = failed;
  s.stopped = _stop;
  s.no_ext = no_ext;
  s.login_needed = login_hit;
  s.images = images;
  s.videos = videos;
  s.bytes = bytes;
  return s;
}

void ExtWorker::run() {
  bool no_ext = false;
  bool error = false;
  QString start_failure;
  try {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    // the system's text first, so that it survives the cut of the log line
    if (ec) throw std::runtime_error(platform::error_text(ec) + ": " + platform::u8string(out_dir));
    // Must exist before the server starts serving, since a request may submit to it at once.
    pool = std::make_unique<ThreadPool>(3);
    server_ = _make_server();
    port = server_->port();
    server_->serve_in_background();
    _t("log_launch");
    bool launched = true;
    std::shared_ptr<const platform::StartWatch> chrome;
    try {
      // The fragment tells the extension where to reach this job and with which token, for example
      // "#olvenstra=5000:" and the 32 digits. A browser does not send the fragment to the site.
      chrome = browsers::open_in_profile(browser, profile,
                                         url + "#olvenstra=" + std::to_string(port.load()) + ":" + token);
    } catch (...) {
      _t("log_no_browser");
      launched = false;
      error = true;
    }
    if (launched) {
      const double t0 = now_seconds();
      for (;;) {
        if (_stop) break;
        sleep_seconds(timing.tick);
        if (!connected) {
          // A browser that ended at once on a failure never opens the page: told by what it said.
          if (const auto why = chrome ? browsers::start_failure(*chrome) : std::nullopt) {
            start_failure = QString::fromStdString(*why);
            _t("log_no_start", {{"reason", start_failure}});
            error = true;
            break;
          }
          if (now_seconds() - t0 > timing.ext_wait) {
            no_ext = true;
            bool active = false;
            try {
              // An unset or throwing helper_active counts as not active; it only chooses the log
              // line, and no_ext stays true.
              active = helper_active && helper_active();
            } catch (...) {
            }
            _t(active ? "log_no_page" : "log_ext_missing");
            break;
          }
          // The ends below need a connected extension; until then only a stop, a failed start or
          // the timeout leaves the loop.
          continue;
        }
        bool idle;
        {
          std::lock_guard g(lock);
          // handle raises inflight and parks a video in one locked step, so both are read under
          // the same lock to see a whole state.
          idle = inflight == 0 && pending_video.empty();
        }
        if (collect_done && idle) break;
        // The limit counts accepted pins, not finished ones, so the loop waits for idle to let the
        // last downloads end.
        if (_limit_hit() && idle) {
          _t("log_limit_reached");
          break;
        }
        // A long download need not bring any request, so 120 seconds of silence count as lost only
        // while nothing is under way.
        if (now_seconds() - last_seen > timing.silence && idle) {
          _t("log_lost");
          break;
        }
      }
      if (_stop) {
        pool->shutdown(false);
        // The server still answers during this pause, so the extension's next request can learn
        // that the job has stopped.
        sleep_seconds(timing.stop_pause);
      } else {
        pool->shutdown(true);
      }
    }
  } catch (const std::exception& e) {
    error = true;
    _t("log_error", {{"err", QString::fromStdString(cut_chars(e.what(), 200))}});
  } catch (...) {
    error = true;
    _t("log_error", {{"err", "unknown failure"}});
  }
  try {
    // Null when an earlier step threw before the server was made. The separate try keeps a failure
    // here from suppressing done.
    if (server_) server_->shutdown();
  } catch (...) {
  }
  std::lock_guard g(emit_lock_);
  emit human(QString());
  emit done(summary(no_ext, error, start_failure));
}

}  // namespace bridge
