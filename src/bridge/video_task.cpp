// The video task: hands one video pin's URLs to the video download, then records its outcome.
#include "bridge/ext_worker.h"
#include "platform/utf8_path.h"
#include "bridge/pins.h"
#include "video_dl/video_dl.h"

namespace bridge {

// A task that finds _stop set skips the download but still passes through the bookkeeping at the
// end, as does one whose download throws.
void ExtWorker::_video_task(const std::string& pid, const std::vector<std::string>& urls) {
  const QString id = QString::fromStdString(pid);
  bool outcome = false;
  if (!_stop) {
    if (urls.empty()) {
      _t("log_video_none", {{"id", id}});
    } else {
      auto started = [this, id](const std::string& kind, int res) {
        // A res of 720 is logged as "720p", 0 as "?".
        _t("log_video_dl", {{"id", id},
                            {"kind", QString::fromStdString(kind)},
                            {"q", res ? QString::number(res) + "p" : QStringLiteral("?")}});
      };
      try {
        const std::string saved = video_dl::download_best(
            urls, platform::u8string(out_dir / platform::u8path(pid)), downloads, started);
        // Set before the size is read, so a file whose size cannot be read still counts as ok,
        // just without the "videos" count and the log line.
        outcome = true;
        const auto file = platform::u8path(saved);
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        if (!ec) {
          _count("videos", static_cast<std::int64_t>(size));
          size = std::filesystem::file_size(file, ec);
          // Bytes to units of 1048576 with one decimal: 1572864 is logged as "1.5".
          if (!ec)
            _t("log_video_ok", {{"id", id}, {"size", QString::number(size / 1048576.0, 'f', 1)}});
        }
      } catch (const std::exception& e) {
        const std::string msg = e.what();
        // An error whose text contains "stopped" is not logged.
        if (msg.find("stopped") == std::string::npos)
          _t("log_video_fail", {{"id", id}, {"err", QString::fromStdString(video_failure_text(msg))}});
      } catch (...) {
        _t("log_video_fail", {{"id", id}, {"err", QStringLiteral("?")}});
      }
    }
  }
  {
    std::lock_guard g(lock);
    pending_video.erase(pid);
  }
  {
    std::lock_guard g(lock);
    if (inflight > 0) --inflight;
    // A finished download counts even if _stop was set meanwhile; an unfinished one, or an empty
    // URL list, counts as failed only while _stop is unset.
    if (outcome) ++ok;
    else if (!_stop) ++failed;
  }
  _emit();
}

}  // namespace bridge
