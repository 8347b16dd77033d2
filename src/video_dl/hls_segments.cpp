// HLS segment download: the segments are fetched through http_get (so through the job's proxy,
// SOCKS included), up to six at a time, and written in playlist order; ffmpeg, when present,
// only remuxes the joined files.
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "video_dl/hls.h"
#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/utf8_path.h"
#include "video_dl/hls_process.h"
#include "video_dl/hls_text.h"
#include "video_dl/net.h"

namespace video_dl {

namespace {

constexpr int kSegmentAttempts = 4;
constexpr double kSegmentTimeout = 30;

// One segment's body; up to four attempts, pausing 1, 2, 3 and 4 s after the failed ones. An
// error status is a failed attempt: an error page written in a segment's place would make a
// broken video that the job then counts as saved. The stop test is asked before each attempt.
std::string get(const std::string& u, const JobContext& job) {
  for (int attempt = 0; attempt < kSegmentAttempts; ++attempt) {
    if (job.stopped()) throw std::runtime_error("stopped");
    try {
      GetOptions o;
      o.timeout = kSegmentTimeout;
      o.job = &job;
      auto r = http_get(u, o);
      r->raise_for_status();
      return r->content();
    } catch (const std::exception&) {
      // the pause, cut short by a stop, which the next attempt then reports
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1 + attempt);
      while (!job.stopped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (job.stopped()) throw std::runtime_error("stopped");
  throw std::runtime_error("segment failed");
}

// The segment list: the initialisation map (when the playlist names one) first, then every
// line that is neither blank nor a tag, resolved against the playlist URL.
struct SegmentList {
  std::vector<std::string> urls;
  bool has_map = false;
};

SegmentList segment_list(const std::string& url, const std::string& text) {
  SegmentList s;
  for (const auto& line : _split_lines(text)) {
    const std::string t = _trim(line);
    if (t.empty() || line.front() == '#') continue;
    s.urls.push_back(_resolve_uri(url, t));
  }
  if (s.urls.empty()) throw std::runtime_error("No segments in playlist");
  // The tag and its URI on one line; the greedy run takes the line's last URI value.
  static const QRegularExpression map_re(QStringLiteral(R"re(#EXT-X-MAP:.*URI="([^"]+)")re"));
  const auto m = map_re.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (m.hasMatch()) {
    s.urls.insert(s.urls.begin(), _resolve_uri(url, m.captured(1).toStdString()));
    s.has_map = true;
  }
  return s;
}

// Fetches entries of a list on up to `threads` threads, in list order, each once. After a failed
// entry, or once the pool is cancelled, entries not begun are never fetched. Destruction
// cancels and waits for the fetches under way.
class FetchPool {
 public:
  FetchPool(const std::vector<std::string>& urls, int threads, const JobContext& stop)
      : urls_(urls), stop_(stop), results_(urls.size()) {
    for (auto& r : results_) futures_.push_back(r.get_future());
    const int n = std::max(1, std::min<int>(threads, static_cast<int>(urls.size())));
    try {
      for (int i = 0; i < n; ++i) workers_.emplace_back([this] { run(); });
    } catch (...) {
      // No thread to be had: the ones already running must not outlive the pool.
      stop_workers();
      throw;
    }
  }
  ~FetchPool() { stop_workers(); }
  FetchPool(const FetchPool&) = delete;
  FetchPool& operator=(const FetchPool&) = delete;

  // Waits for entry i's bytes; throws its failure.
  std::string take(size_t i) { return futures_[i].get(); }

 private:
  void stop_workers() {
    cancelled_ = true;
    for (auto& w : workers_) w.join();
  }

  void run() {
    while (!cancelled_) {
      const size_t i = next_++;
      if (i >= urls_.size()) return;
      try {
        results_[i].set_value(get(urls_[i], stop_));
      } catch (...) {
        // The writer stops at this entry: nothing after it is worth starting.
        cancelled_ = true;
        results_[i].set_exception(std::current_exception());
      }
    }
  }

  const std::vector<std::string>& urls_;
  const JobContext& stop_;
  std::vector<std::promise<std::string>> results_;
  std::vector<std::future<std::string>> futures_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancelled_{false};
  std::vector<std::thread> workers_;
};

[[noreturn]] void file_failure(const char* what, const std::string& path, int err) {
  throw std::runtime_error(std::string(what) + " " + path + ": " + platform::errno_text(err));
}

}  // namespace

bool hls_segments(const std::string& url, const std::string& out, int threads, const JobContext& stop) {
  // A playlist URL answering with an error page has no segments to offer: its lines are no URLs.
  GetOptions o;
  o.job = &stop;
  auto reply = http_get(url, o);
  reply->raise_for_status();
  const std::string text = reply->text();
  static const QRegularExpression key_re(QStringLiteral("#EXT-X-KEY:METHOD=(?!NONE)"));
  if (QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).contains(key_re))
    throw std::runtime_error("Encrypted HLS needs ffmpeg.");
  const SegmentList list = segment_list(url, text);

  errno = 0;
  std::ofstream f(platform::u8path(out), std::ios::binary | std::ios::trunc);
  if (!f) file_failure("cannot create", out, errno);
  platform::hide_if_dotted(platform::u8path(out));
  {
    FetchPool pool(list.urls, threads, stop);
    for (size_t i = 0; i < list.urls.size(); ++i) {
      const std::string body = pool.take(i);  // a failed entry ends the download here
      f.write(body.data(), static_cast<std::streamsize>(body.size()));
      if (!f) file_failure("cannot write", out, errno);
    }
  }
  f.close();
  if (!f) file_failure("cannot write", out, errno);
  return list.has_map;
}

std::string hls_in_process(const std::string& url, const std::optional<std::string>& audio_url,
                           const std::string& base, const JobContext& stop) {
  const auto ff = _ffmpeg();
  const std::string video_tmp = base + ".video.tmp";
  const std::string audio_tmp = base + ".audio.tmp";
  const bool fmp4 = hls_segments(url, video_tmp, 6, stop);
  const bool with_audio = ff && audio_url && !audio_url->empty();
  if (with_audio) hls_segments(*audio_url, audio_tmp, 6, stop);

  if (!ff) {
    // Nothing to remux with: the joined segments are the video (audio rendition left out).
    const std::string final_name = base + (fmp4 ? ".mp4" : ".ts");
    std::error_code ec;
    std::filesystem::rename(platform::u8path(video_tmp), platform::u8path(final_name), ec);
    if (ec) throw std::runtime_error("cannot rename " + video_tmp + ": " + platform::error_text(ec));
    return final_name;
  }

  const std::string final_name = base + ".mp4";
  std::vector<std::string> args{"-y", "-loglevel", "error", "-i", video_tmp};
  if (with_audio) args.insert(args.end(), {"-i", audio_tmp, "-map", "0:v:0", "-map", "1:a:0"});
  args.insert(args.end(), {"-c", "copy", final_name});
  const auto r = _run_process(*ff, args, false, stop.stop);
  std::error_code ec;
  std::filesystem::remove(platform::u8path(video_tmp), ec);
  std::filesystem::remove(platform::u8path(audio_tmp), ec);
  if (r.exit_code != 0) {
    // The remux's error text is in the system's own encoding.
    const QByteArray err = QString::fromLocal8Bit(r.err.data(), static_cast<qsizetype>(r.err.size()))
                               .toUtf8();
    throw std::runtime_error(_ffmpeg_message(err.toStdString(), "ffmpeg remux failed"));
  }
  return final_name;
}

}  // namespace video_dl
