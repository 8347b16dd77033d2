// HLS through ffmpeg: ffmpeg fetches the playlists and segments itself, with the download
// headers and the job's HTTP proxy, and copies the streams into one MP4 file.
#include <QList>
#include <QString>

#include <stdexcept>

#include "platform/command_search.h"
#include "video_dl/hls.h"
#include "video_dl/hls_process.h"
#include "video_dl/net.h"

namespace video_dl {

std::optional<std::string> _ffmpeg() { return platform::find_command("ffmpeg"); }

std::vector<std::string> _ffmpeg_copy_args(const std::string& url,
                                           const std::optional<std::string>& audio_url,
                                           const std::string& out, const std::string& px) {
  // One argument holding every download header as "Name: value\r\n", in order.
  std::string block;
  for (const auto& [name, value] : HEADERS) block += name + ": " + value + "\r\n";
  const bool http_proxy = px.starts_with("http");
  auto inp = [&](const std::string& u) {
    std::vector<std::string> o{"-headers", block};
    if (http_proxy) o.insert(o.end(), {"-http_proxy", px});
    o.insert(o.end(), {"-i", u});
    return o;
  };
  std::vector<std::string> args{"-y", "-loglevel", "error", "-nostats"};
  auto media = inp(url);
  args.insert(args.end(), media.begin(), media.end());
  if (audio_url && !audio_url->empty()) {
    auto audio = inp(*audio_url);
    args.insert(args.end(), audio.begin(), audio.end());
    args.insert(args.end(), {"-map", "0:v:0", "-map", "1:a:0"});
  }
  args.insert(args.end(), {"-c", "copy", out});
  return args;
}

std::string _ffmpeg_message(const std::string& err, const std::string& fallback) {
  const QString text = QString::fromUtf8(err.data(), static_cast<qsizetype>(err.size())).trimmed();
  if (text.isEmpty()) return fallback;
  // Characters are counted as code points, not as bytes or UTF-16 units.
  const QList<uint> cps = text.toUcs4();
  const qsizetype keep = 300;
  if (cps.size() <= keep) return text.toStdString();
  const QList<uint> tail = cps.mid(cps.size() - keep);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size())
      .toStdString();
}

namespace {

// ffmpeg reads whatever its inputs name (local files, pipes, nested protocols); the playlist
// URLs come from the web, so only http and https ones are handed to it.
void require_http(const std::string& u) {
  const QString s = QString::fromStdString(u).left(8).toLower();
  if (!s.startsWith(QLatin1String("http://")) && !s.startsWith(QLatin1String("https://")))
    throw std::runtime_error("not an http or https URL: " + u.substr(0, 80));
}

}  // namespace

std::string hls_via_ffmpeg(const std::string& url, const std::optional<std::string>& audio_url,
                           const std::string& out, const JobContext& job) {
  require_http(url);
  if (audio_url && !audio_url->empty()) require_http(*audio_url);
  const auto ff = _ffmpeg();
  if (!ff) throw std::runtime_error("ffmpeg not found");
  const std::string px = effective_proxy(job.setting()).value_or("");
  const auto r = _run_process(*ff, _ffmpeg_copy_args(url, audio_url, out, px), true, job.stop);
  if (r.exit_code != 0) throw std::runtime_error(_ffmpeg_message(r.err, "ffmpeg failed"));
  return out;
}

}  // namespace video_dl
