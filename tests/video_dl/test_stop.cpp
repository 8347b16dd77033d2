// A stop of the job ends whatever a video download is doing: a GET that waits on a silent
// server, a part between its attempts, a segment fetch, an ffmpeg run. Each case stalls far
// longer than any time-out, so only the stop can end it, and nothing stays in the folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/http_server.h"
#include "support/test_util.h"
#include "test_hls_fixture.h"
#include "video_dl/video_dl.h"

namespace fs = std::filesystem;
using testsupport::Reply;
using testsupport::Request;

namespace {

constexpr double STALL = 300;  // seconds of silence: longer than every time-out and retry

bool poll_until(const std::function<bool()>& pred, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

const char* PLAYLIST =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
    "#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\nseg1.ts\n#EXT-X-ENDLIST\n";

struct StopCase {
  const char* name;
  bool ffmpeg;  // a real ffmpeg on PATH
  std::function<void(testsupport::HttpServer&)> serve;
  const char* url;                                            // path of the one candidate
  std::function<bool(const testsupport::HttpServer&)> under_way;  // the moment to stop
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

Reply stalled(std::uint64_t size, std::int64_t after) {
  Reply r;
  r.generated = size;
  r.content_type = "video/mp4";
  r.stall = STALL;
  r.stall_after = after;
  return r;
}

void serve_playlist(testsupport::HttpServer& srv) {
  Reply p;
  p.body = PLAYLIST;
  p.content_type = "application/vnd.apple.mpegurl";
  srv.set("/h/index.m3u8", p);
  Reply seg = stalled(100000, 0);
  seg.content_type = "video/mp2t";
  srv.set("/h/seg0.ts", seg);
  srv.set("/h/seg1.ts", seg);
}

class StopEndsTheDownload : public testing::TestWithParam<StopCase> {
 protected:
  hlstest::TempDir tmp_;
  hlstest::NetScope net_{"direct"};
  testsupport::HttpServer srv_;
};

TEST_P(StopEndsTheDownload, AtOnceAndLeavesNothing) {
  const auto& c = GetParam();
  const fs::path out = tmp_ / "out";
  const fs::path bin = tmp_ / "bin";
  fs::create_directories(out);
  fs::create_directories(bin);
  if (c.ffmpeg) fs::create_symlink(hlstest::real_ffmpeg(), bin / "ffmpeg");
  testsupport::CurrentDir cwd(bin);  // no ffmpeg in a current folder of the test runner's
  hlstest::EnvVar path("PATH", bin.string());
  c.serve(srv_);

  std::atomic<bool> stop{false}, ended{false};
  std::string message;
  std::thread run([&] {
    message = testsupport::message_of([&] {
      video_dl::download_best({srv_.url(c.url)}, (out / "42").string(), [&] { return stop.load(); });
    });
    ended = true;
  });
  const bool under_way = poll_until([&] { return c.under_way(srv_); }, 30);
  EXPECT_TRUE(under_way) << "the download never got under way";
  if (under_way) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the stall
  stop = true;
  // Without the stop, each case would run for minutes: the bound only tells stopped from not.
  if (!poll_until([&] { return ended.load(); }, 10)) {
    ADD_FAILURE() << "still running 10 s after the stop";
    srv_.stop();  // frees the download, so the test can end
  }
  run.join();
  EXPECT_EQ(message, "stopped");
  EXPECT_TRUE(hlstest::names_in(out).empty()) << hlstest::names_in(out).front();
}

std::size_t requests_with_range(const testsupport::HttpServer& srv, const std::string& path,
                                const std::string& range) {
  std::size_t n = 0;
  for (const auto& q : srv.requests_to(path)) n += q.header("Range").value_or("") == range;
  return n;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopEndsTheDownload,
    testing::Values(
        StopCase{"stalled_probe", false,
                 [](auto& srv) {
                   Reply r = stalled(1000, 0);
                   r.delay = STALL;
                   srv.set("/v.mp4", r);
                 },
                 "/v.mp4", [](const auto& srv) { return srv.count("/v.mp4") >= 1; }},
        StopCase{"stalled_single_stream", false,
                 [](auto& srv) {
                   Reply r = stalled(4 * 1024 * 1024, 300000);
                   r.ranges = false;
                   srv.set("/v.mp4", r);
                 },
                 "/v.mp4", [](const auto& srv) { return srv.count("/v.mp4") >= 2; }},
        StopCase{"stalled_ranged_parts", false,
                 [](auto& srv) { srv.set("/v.mp4", stalled(3 * 1024 * 1024, 140000)); }, "/v.mp4",
                 [](const auto& srv) { return srv.count("/v.mp4") >= 7; }},
        StopCase{"part_between_attempts", false,
                 [](auto& srv) {
                   srv.set_handler("/v.mp4", [](const Request& q) {
                     Reply r;
                     r.generated = 1000000;
                     r.content_type = "video/mp4";
                     if (q.header("Range").value_or("").rfind("bytes=333333-", 0) == 0) r.status = 500;
                     return r;
                   });
                 },
                 "/v.mp4",
                 [](const auto& srv) { return requests_with_range(srv, "/v.mp4", "bytes=333333-666665") >= 1; }},
        StopCase{"stalled_playlist", false,
                 [](auto& srv) {
                   Reply r;
                   r.body = PLAYLIST;
                   r.delay = STALL;
                   srv.set("/h/index.m3u8", r);
                 },
                 "/h/index.m3u8", [](const auto& srv) { return srv.count("/h/index.m3u8") >= 1; }},
        StopCase{"stalled_segment", false, serve_playlist, "/h/index.m3u8",
                 [](const auto& srv) { return srv.count("/h/seg0.ts") >= 1; }},
        StopCase{"ffmpeg_run", true, serve_playlist, "/h/index.m3u8",
                 [](const auto& srv) { return srv.count("/h/seg0.ts") >= 1; }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
