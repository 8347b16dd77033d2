// The best-video choice: direct MP4 files by resolution, then HLS playlists in their order;
// HLS through ffmpeg when it is there and the proxy is no SOCKS proxy, else segment by segment.
#include "video_dl/video_dl.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "video_dl/download_file.h"
#include "video_dl/hls.h"
#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/utf8_path.h"
#include "video_dl/net.h"

namespace fs = std::filesystem;

namespace video_dl {

int _res(const std::string& u) {
  static const QRegularExpression by_suffix(QStringLiteral(R"((\d{3,4})[pw]\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression by_prefix(QStringLiteral(R"(V_(\d{3,4})P)"),
                                            QRegularExpression::CaseInsensitiveOption);
  const QString s = QString::fromStdString(u);
  for (const auto* re : {&by_suffix, &by_prefix}) {
    const auto m = re->match(s);
    if (m.hasMatch()) return m.captured(1).toInt();
  }
  return 0;
}

namespace {

// The URL's path component (before any query or fragment), lower-cased.
std::string lower_path(const std::string& u) {
  std::string s = u.substr(0, u.find_first_of("?#"));
  if (auto scheme = s.find("://"); scheme != std::string::npos) {
    auto slash = s.find('/', scheme + 3);
    s = slash == std::string::npos ? std::string() : s.substr(slash);
  }
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The hidden temporary name under which one video is saved: "." + id + "-" + random + ".part"
// in base's folder, so that nothing named "<id>." exists until the video is complete. Every
// file whose name begins with it is removed when the object goes (or clear() is called).
class TempBase {
 public:
  explicit TempBase(const std::string& base) {
    const fs::path b = platform::u8path(base);
    folder_ = b.parent_path();
    const auto r = QRandomGenerator::system()->generate64();
    prefix_ = "." + platform::u8string(b.filename()) + "-" + QString::number(r, 16).toStdString() + ".part";
    path_ = platform::u8string(folder_ / platform::u8path(prefix_));
  }
  ~TempBase() { clear(); }
  TempBase(const TempBase&) = delete;
  TempBase& operator=(const TempBase&) = delete;

  const std::string& path() const { return path_; }

  // Removes whatever a candidate left under the temporary name.
  void clear() {
    std::error_code ec;
    const fs::path dir = folder_.empty() ? fs::path(".") : folder_;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (platform::u8string(it->path().filename()).starts_with(prefix_)) {
        std::error_code rm;
        fs::remove(it->path(), rm);
      }
    }
  }

  // Moves the saved file (the temporary name plus its extension) to base plus that extension.
  std::string finish(const std::string& saved, const std::string& base) {
    const std::string ext = saved.starts_with(path_) ? saved.substr(path_.size())
                                                     : platform::u8string(platform::u8path(saved).extension());
    const std::string final_name = base + ext;
    platform::set_hidden(platform::u8path(saved), false);  // the attribute would go along
    std::error_code ec;
    fs::rename(platform::u8path(saved), platform::u8path(final_name), ec);
    if (ec) throw std::runtime_error("cannot rename " + saved + ": " + platform::error_text(ec));
    clear();
    return final_name;
  }

 private:
  fs::path folder_;
  std::string prefix_;
  std::string path_;
};

// A failure that means the job was stopped, wherever the download reported it.
bool is_stop(const std::exception& e) {
  return std::string_view(e.what()).find("stopped") != std::string_view::npos;
}

}  // namespace

std::string download_best(const std::vector<std::string>& urls, const std::string& base,
                          const JobContext& job_given, OnStart on_start) {
  // One setting for every candidate: the job's, or NET as it is now.
  const JobContext job(job_given.setting(), job_given.stop);
  if (!on_start) on_start = [](const std::string&, int) {};

  std::vector<std::string> mp4, hls;
  for (const auto& u : urls) {
    const std::string p = lower_path(u);
    if (p.ends_with(".mp4")) mp4.push_back(u);
    else if (p.ends_with(".m3u8")) hls.push_back(u);
  }
  std::stable_sort(mp4.begin(), mp4.end(),
                   [](const std::string& a, const std::string& b) { return _res(a) > _res(b); });

  TempBase tmp(base);
  std::optional<std::string> last_failure;
  for (const auto& u : mp4) {
    try {
      if (job.stopped()) throw std::runtime_error("stopped");
      on_start("MP4", _res(u));
      return tmp.finish(download_file(u, tmp.path() + ".mp4", DEFAULT_THREADS, job), base);
    } catch (const std::exception& e) {
      tmp.clear();
      if (is_stop(e)) throw;
      last_failure = e.what();
    }
  }
  for (const auto& u : hls) {
    try {
      if (job.stopped()) throw std::runtime_error("stopped");
      const HlsVariant v = best_hls_variant(u, job);
      on_start("HLS", static_cast<int>(std::clamp<long long>(v.height, std::numeric_limits<int>::min(),
                                                               std::numeric_limits<int>::max())));
      const std::string px = effective_proxy(*job.net).value_or("");
      std::string saved;
      if (_ffmpeg() && !px.starts_with("socks"))
        saved = hls_via_ffmpeg(v.url, v.audio_url, tmp.path() + ".mp4", job);
      else
        saved = hls_in_process(v.url, v.audio_url, tmp.path(), job);
      return tmp.finish(saved, base);
    } catch (const std::exception& e) {
      tmp.clear();
      if (is_stop(e)) throw;
      last_failure = e.what();
    }
  }
  throw std::runtime_error(last_failure.value_or("no video url"));
}

}  // namespace video_dl
