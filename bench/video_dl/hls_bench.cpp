// HLS segment download against ffmpeg's own fetch of the same stream: 200 segments on a loopback
// server that adds 50 ms to every request. Prints the times and their ratio.
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/command_search.h"
#include "support/http_server.h"
#include "video_dl/hls.h"
#include "video_dl/net.h"

namespace fs = std::filesystem;

namespace {

// Must stay a multiple of 5: make_stream turns it into whole seconds of video by integer division,
// 200 / 5 = 40 s, which cut every 0.2 s gives 200 segments.
constexpr int kSegments = 200;
// In seconds. Fetched strictly one after another, 200 segments would wait 200 × 0.05 = 10 s on
// this alone, so a shorter time means that requests overlapped.
constexpr double kDelay = 0.05;

// 200 segments of 0.2 s (a key frame every second frame at 10 frames per second), picture and sound.
void make_stream(const fs::path& dir, const std::string& ffmpeg) {
  fs::create_directories(dir);
  const std::string secs = std::to_string(kSegments / 5);
  // HLS can cut only at a key frame, so the fixed interval of 2 frames (0.2 s at rate 10), with
  // scene-cut key frames turned off, is what makes the 0.2 s segments possible. List size 0 keeps
  // every segment in the playlist instead of only the last few.
  QStringList a{"-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                "-f", "lavfi", "-i", QString::fromStdString("testsrc=size=96x64:rate=10:duration=" + secs),
                "-f", "lavfi", "-i", QString::fromStdString("sine=sample_rate=22050:duration=" + secs),
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "2",
                "-keyint_min", "2", "-sc_threshold", "0", "-c:a", "aac", "-b:a", "32k",
                "-f", "hls", "-hls_time", "0.2", "-hls_list_size", "0", "-hls_playlist_type", "vod",
                "-hls_segment_filename", QString::fromStdString((dir / "seg%03d.ts").string()),
                QString::fromStdString((dir / "index.m3u8").string())};
  QProcess p;
  p.start(QString::fromStdString(ffmpeg), a);
  // A timeout of -1 waits without limit, since encoding time depends on the machine.
  if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitCode() != 0)
    throw std::runtime_error("ffmpeg could not make the stream: " + p.readAllStandardError().toStdString());
}

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Counts the .ts files beside the playlist without reading it, so the report shows what ffmpeg
// really wrote, not kSegments.
int segment_count(const fs::path& playlist) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(playlist.parent_path()))
    if (e.path().extension() == ".ts") ++n;
  return n;
}

}  // namespace

int main() {
  const auto ff = platform::find_command("ffmpeg");
  if (!ff) {
    std::fprintf(stderr, "hls bench: ffmpeg not found\n");
    return 1;
  }
  video_dl::NET.mode = "direct";
  // The random suffix keeps runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("boardlift-hls-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "out");
  int rc = 0;
  try {
    make_stream(root / "s", *ff);
    testsupport::HttpServer srv;
    testsupport::Reply slow;
    slow.delay = kDelay;
    srv.serve_dir("/s/", root / "s", slow);
    const std::string url = srv.url("/s/index.m3u8");

    // The three ways run one after another on the same URL, each with its own output name, so none
    // finds another's result.
    const double joined = seconds([&] { video_dl::hls_segments(url, (root / "out" / "a.ts").string()); });
    const double in_process =
        seconds([&] { video_dl::hls_in_process(url, std::nullopt, (root / "out" / "b").string(), {}); });
    const double via_ffmpeg =
        seconds([&] { video_dl::hls_via_ffmpeg(url, std::nullopt, (root / "out" / "c.mp4").string()); });

    std::printf("hls: %d segments, %.0f ms added to every request\n", segment_count(root / "s" / "index.m3u8"),
                kDelay * 1000);
    std::printf("hls: hls_segments (join only)      %.2f s\n", joined);
    std::printf("hls: hls_in_process (join + remux) %.2f s\n", in_process);
    std::printf("hls: hls_via_ffmpeg                %.2f s\n", via_ffmpeg);
    // Above 1 means ffmpeg's own fetch was slower: 12 s against 3 s prints 4.00.
    std::printf("hls: ratio hls_via_ffmpeg / hls_in_process = %.2f (hls_segments: %.2f)\n",
                via_ffmpeg / in_process, via_ffmpeg / joined);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hls bench failed: %s\n", e.what());
    rc = 1;
  }
  // Reached after a failure too. The server ended with the try block, so its folder is no longer
  // being served, and the error_code overload keeps a failed removal from throwing and losing rc.
  std::error_code ec;
  fs::remove_all(root, ec);
  return rc;
}
