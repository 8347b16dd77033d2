// HLS segment download: segments fetched through http_get and joined in playlist order, then
// renamed (no ffmpeg) or remuxed (ffmpeg), with real streams made by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "support/http_server.h"
#include "support/proxies.h"
#include "test_hls_fixture.h"
#include "video_dl/hls.h"

namespace fs = std::filesystem;
using hlstest::TempDir;
using testsupport::message_of;
using testsupport::read_file;

namespace {

// The files a generated playlist names, joined in order.
std::string joined(const fs::path& dir) {
  std::string all;
  for (const auto& e : hlstest::playlist_entries(dir / "index.m3u8")) all += read_file(dir / e);
  return all;
}

class Segments : public testing::Test {
 protected:
  void serve(const hlstest::StreamSpec& spec, const std::string& sub = "s") {
    hlstest::serve_hls(srv_, tmp_.path(), spec, sub);
  }
  void playlist(const std::string& path, const std::string& body) {
    testsupport::Reply r;
    r.body = body;
    srv_.set(path, r);
  }
  void body(const std::string& path, const std::string& text, int status = 200) {
    testsupport::Reply r;
    r.body = text;
    r.status = status;
    srv_.set(path, r);
  }
  std::string out() const { return (tmp_ / "out.bin").string(); }

  TempDir tmp_;
  hlstest::NetScope net_{"direct"};
  testsupport::HttpServer srv_;
};

TEST_F(Segments, JoinsTsSegmentsInOrder) {
  serve({.seconds = 4, .segment = 0.5});
  EXPECT_FALSE(video_dl::hls_segments(srv_.url("/s/index.m3u8"), out()));
  EXPECT_EQ(read_file(out()), joined(tmp_ / "s"));
  const auto p = hlstest::probe(out());
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_NEAR(p.duration, 4.0, 0.5);
}

TEST_F(Segments, PutsTheInitialisationMapFirst) {
  serve({.seconds = 2, .fmp4 = true});
  EXPECT_TRUE(video_dl::hls_segments(srv_.url("/s/index.m3u8"), out(), 3));
  const std::string got = read_file(out());
  EXPECT_EQ(got, joined(tmp_ / "s"));
  EXPECT_EQ(got.substr(0, fs::file_size(tmp_ / "s" / "init.mp4")), read_file(tmp_ / "s" / "init.mp4"));
  EXPECT_EQ(srv_.count("/s/init.mp4"), 1u);
}

TEST_F(Segments, EncryptedStreamIsRefusedBeforeAnyFetch) {
  serve({.seconds = 2, .aes = true});
  EXPECT_EQ(message_of([&] { video_dl::hls_segments(srv_.url("/s/index.m3u8"), out()); }),
            "Encrypted HLS needs ffmpeg.");
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(srv_.requests().size(), 1u);  // the playlist alone
}

TEST_F(Segments, KeyMethodNoneIsNoEncryption) {
  playlist("/p/m.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\na.ts\n#EXT-X-KEY:METHOD=NONE\nb.ts\n");
  body("/p/a.ts", "AAA");
  body("/p/b.ts", "BB");
  EXPECT_FALSE(video_dl::hls_segments(srv_.url("/p/m.m3u8"), out()));
  EXPECT_EQ(read_file(out()), "AAABB");
}

TEST_F(Segments, ResolvesEveryKindOfSegmentLine) {
  // a bare name (playlist folder), a host path, a full URL, CR LF line ends
  playlist("/p/q/m.m3u8",
           "#EXTM3U\r\n#EXT-X-MAP:URI=\"init.bin\"\r\n#EXTINF:1,\r\n  one.ts  \r\n\r\n/root/two.ts\r\n" +
               srv_.url("/full/three.ts") + "\r\n");
  body("/p/q/init.bin", "I");
  body("/p/q/one.ts", "1");
  body("/root/two.ts", "22");
  body("/full/three.ts", "333");
  EXPECT_TRUE(video_dl::hls_segments(srv_.url("/p/q/m.m3u8?sig=1"), out(), 2));
  EXPECT_EQ(read_file(out()), "I122333");
}

// Error pages are never taken for video: a playlist answering 404 fetches no "segment" of its
// page, and a segment answering 404 is a failed attempt like a broken connection.
TEST_F(Segments, ErrorStatusesAreFailuresNotVideo) {
  body("/gone.m3u8", "#EXTM3U\nnot-a-segment.ts\n", 404);
  EXPECT_NE(message_of([&] { video_dl::hls_segments(srv_.url("/gone.m3u8"), out()); }), "<no failure>");
  EXPECT_EQ(srv_.count("/not-a-segment.ts"), 0u);
  EXPECT_FALSE(fs::exists(out()));

  playlist("/p/m.m3u8", "#EXTM3U\na.ts\nmissing.ts\n");
  body("/p/a.ts", "A");
  body("/p/missing.ts", "<404>", 404);
  EXPECT_EQ(message_of([&] { video_dl::hls_segments(srv_.url("/p/m.m3u8"), out(), 1); }),
            "segment failed");
  EXPECT_EQ(srv_.count("/p/missing.ts"), 4u);
  EXPECT_EQ(read_file(out()).find("<404>"), std::string::npos);
}

TEST_F(Segments, TagsAloneAreNoSegments) {
  playlist("/p/m.m3u8", "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n# a comment\n\n#EXT-X-ENDLIST\n");
  EXPECT_EQ(message_of([&] { video_dl::hls_segments(srv_.url("/p/m.m3u8"), out()); }),
            "No segments in playlist");
  EXPECT_FALSE(fs::exists(out()));
  EXPECT_EQ(srv_.count("/p/init.mp4"), 0u);
}

TEST_F(Segments, StopBeforeStartFetchesNoSegment) {
  serve({.seconds = 2});
  EXPECT_EQ(message_of([&] {
              video_dl::hls_segments(srv_.url("/s/index.m3u8"), out(), 6, [] { return true; });
            }),
            "stopped");
  // a stop ends the playlist's GET too, so at most the playlist was asked for
  EXPECT_LE(srv_.requests().size(), 1u);
  for (const auto& q : srv_.requests()) EXPECT_EQ(q.path, "/s/index.m3u8");
  EXPECT_TRUE(!fs::exists(out()) || fs::file_size(out()) == 0u);
}

// One worker: the entries after the failed one are never fetched, and the file holds what came
// before it. The dead segment costs four attempts with pauses of 1 + 2 + 3 + 4 s.
TEST_F(Segments, FailedSegmentEndsTheDownloadInOrder) {
  playlist("/p/m.m3u8", "#EXTM3U\na.ts\nb.ts\nx.ts\nc.ts\nd.ts\n");
  testsupport::Reply reset;
  reset.body = "never arrives";
  reset.reset_after = 0;  // the connection is reset before any body byte
  srv_.set("/p/x.ts", reset);
  body("/p/a.ts", "A");
  body("/p/b.ts", "B");
  body("/p/c.ts", "C");
  body("/p/d.ts", "D");
  EXPECT_EQ(message_of([&] { video_dl::hls_segments(srv_.url("/p/m.m3u8"), out(), 1); }),
            "segment failed");
  EXPECT_EQ(read_file(out()), "AB");
  EXPECT_EQ(srv_.count("/p/x.ts"), 4u);
  EXPECT_EQ(srv_.count("/p/c.ts") + srv_.count("/p/d.ts"), 0u);
}

// ---- hls_in_process --------------------------------------------------------------------------

class InProcess : public Segments {
 protected:
  // A PATH and current folder without ffmpeg.
  void hide_ffmpeg() {
    fs::create_directories(tmp_ / "nobin");
    cwd_ = std::make_unique<hlstest::CurrentDir>(tmp_ / "nobin");
    path_ = std::make_unique<hlstest::EnvVar>("PATH", (tmp_ / "nobin").string());
  }
  // The spy ffmpeg (the real one, logging its arguments) alone on PATH.
  hlstest::FfmpegSpy& spy_ffmpeg() {
    spy_ = std::make_unique<hlstest::FfmpegSpy>(tmp_.path());
    fs::create_directories(tmp_ / "nobin");
    cwd_ = std::make_unique<hlstest::CurrentDir>(tmp_ / "nobin");
    path_ = std::make_unique<hlstest::EnvVar>("PATH", spy_->folder.string());
    return *spy_;
  }
  std::string base() const { return (tmp_ / "out" / "42").string(); }
  void SetUp() override { fs::create_directories(tmp_ / "out"); }

  std::unique_ptr<hlstest::FfmpegSpy> spy_;
  std::unique_ptr<hlstest::CurrentDir> cwd_;
  std::unique_ptr<hlstest::EnvVar> path_;
};

struct NoFfmpegCase {
  const char* name;
  bool fmp4;
  const char* ext;
  const char* format;
};
void PrintTo(const NoFfmpegCase& c, std::ostream* os) { *os << c.name; }


class InProcessNoFfmpeg : public InProcess, public testing::WithParamInterface<NoFfmpegCase> {};

TEST_P(InProcessNoFfmpeg, RenamesTheJoinedSegments) {
  const auto& c = GetParam();
  serve({.seconds = 2, .fmp4 = c.fmp4});
  serve({.seconds = 2, .video = false}, "aud");
  hide_ffmpeg();
  std::ofstream(base() + c.ext) << "an older file";
  const auto got = video_dl::hls_in_process(srv_.url("/s/index.m3u8"), srv_.url("/aud/index.m3u8"),
                                            base(), {});
  EXPECT_EQ(got, base() + c.ext);
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);  // the stream's own muxed sound
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  EXPECT_NE(p.format.find(c.format), std::string::npos) << p.format;
  EXPECT_EQ(srv_.count("/aud/index.m3u8"), 0u);  // nothing to join the audio rendition with
  EXPECT_EQ(hlstest::names_in(tmp_ / "out"), std::vector<std::string>{std::string("42") + c.ext});
}

INSTANTIATE_TEST_SUITE_P(Cases, InProcessNoFfmpeg,
                         testing::Values(NoFfmpegCase{"mpeg_ts", false, ".ts", "mpegts"},
                                         NoFfmpegCase{"fragmented_mp4", true, ".mp4", "mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InProcess, RemuxesVideoAndAudioRendition) {
  serve({.width = 320, .height = 240, .seconds = 2, .audio = false}, "v");
  serve({.seconds = 2, .video = false}, "aud");
  auto& spy = spy_ffmpeg();
  std::ofstream(base() + ".mp4") << "an older file";  // overwritten without a question
  const auto got = video_dl::hls_in_process(srv_.url("/v/index.m3u8"), srv_.url("/aud/index.m3u8"),
                                            base(), {});
  EXPECT_EQ(got, base() + ".mp4");
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_EQ(p.height, 240);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  EXPECT_EQ(hlstest::names_in(tmp_ / "out"), std::vector<std::string>{"42.mp4"});
  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-y", "-loglevel", "error", "-i", base() + ".video.tmp",
                                                "-i", base() + ".audio.tmp", "-map", "0:v:0", "-map",
                                                "1:a:0", "-c", "copy", base() + ".mp4"}));
}

TEST_F(InProcess, FailedRemuxRemovesTheTemporaryFiles) {
  playlist("/p/m.m3u8", "#EXTM3U\na.ts\n");
  body("/p/a.ts", "this is no video at all");
  playlist("/p/aud.m3u8", "#EXTM3U\nsnd.ts\n");
  body("/p/snd.ts", "nor is this sound");
  auto& spy = spy_ffmpeg();
  for (const auto& audio : {std::optional<std::string>(), std::optional(srv_.url("/p/aud.m3u8"))}) {
    const std::string msg =
        message_of([&] { video_dl::hls_in_process(srv_.url("/p/m.m3u8"), audio, base(), {}); });
    EXPECT_FALSE(msg.empty());
    EXPECT_NE(msg, "<no failure>");
    EXPECT_FALSE(fs::exists(base() + ".video.tmp"));
    EXPECT_FALSE(fs::exists(base() + ".audio.tmp"));
  }
  // the second run had both temporary files to remove
  const auto calls = spy.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(std::find(calls[1].begin(), calls[1].end(), base() + ".audio.tmp"), calls[1].end());
}

// One video has at most six segment fetches under way: ten media segments go six at a time, and
// the audio playlist is asked for only once every media segment has arrived.
TEST_F(InProcess, SixFetchesAtOnceMediaBeforeAudio) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int in_flight = 0;
    int most = 0;
    bool open = false;
    int media_done = 0;
    int media_done_at_audio = -1;
  } g;
  std::string media = "#EXTM3U\n", audio = "#EXTM3U\n";
  for (int i = 0; i < 10; ++i) {
    media += "m" + std::to_string(i) + ".ts\n";
    audio += "a" + std::to_string(i) + ".ts\n";
  }
  playlist("/m/index.m3u8", media);
  srv_.set_handler("/a/index.m3u8", [&g, audio](const testsupport::Request&) {
    std::lock_guard l(g.m);
    if (g.media_done_at_audio < 0) g.media_done_at_audio = g.media_done;
    testsupport::Reply r;
    r.body = audio;
    return r;
  });
  auto segment = [&g](bool is_media, int i) {
    return [&g, is_media, i](const testsupport::Request&) {
      std::unique_lock l(g.m);
      g.most = std::max(g.most, ++g.in_flight);
      g.cv.notify_all();
      if (g.in_flight == 6 && !g.open) {
        // Six are waiting: a seventh fetch, if the pool had one, would arrive meanwhile.
        g.cv.wait_for(l, std::chrono::milliseconds(500), [&] { return g.in_flight > 6; });
        g.open = true;
        g.cv.notify_all();
      }
      // The first six wait for one another; the bound only ends a pool that never gets there.
      if (!g.cv.wait_for(l, std::chrono::seconds(15), [&] { return g.open; })) g.open = true;
      g.cv.notify_all();
      --g.in_flight;
      if (is_media) ++g.media_done;
      testsupport::Reply r;
      r.body = (is_media ? "m" : "a") + std::to_string(i);
      return r;
    };
  };
  for (int i = 0; i < 10; ++i) {
    srv_.set_handler("/m/m" + std::to_string(i) + ".ts", segment(true, i));
    srv_.set_handler("/a/a" + std::to_string(i) + ".ts", segment(false, i));
  }
  // A stand-in ffmpeg that remuxes nothing: only the fetches count here.
  const fs::path bin = tmp_ / "fakebin";
  fs::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  fs::create_directories(tmp_ / "nobin");
  hlstest::CurrentDir cwd(tmp_ / "nobin");
  hlstest::EnvVar path("PATH", bin.string());

  EXPECT_EQ(video_dl::hls_in_process(srv_.url("/m/index.m3u8"), srv_.url("/a/index.m3u8"), base(), {}),
            base() + ".mp4");
  std::lock_guard l(g.m);
  EXPECT_EQ(g.most, 6);
  EXPECT_EQ(g.media_done_at_audio, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(srv_.count("/m/m" + std::to_string(i) + ".ts"), 1u) << i;
    EXPECT_EQ(srv_.count("/a/a" + std::to_string(i) + ".ts"), 1u) << i;
  }
}

// microsocks' own log: one "connected to" line per connection it made for a client.
class LoggedSocks : public testsupport::Microsocks {
 public:
  std::string output() const { return read_file(dir_ / "output.txt"); }
};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(InProcess, SegmentsGoThroughTheSocksProxy) {
  serve({.seconds = 3, .segment = 0.5});
  LoggedSocks socks;  // started while PATH still finds it
  hide_ffmpeg();
  hlstest::NetScope via("custom", socks.url());
  const auto got = video_dl::hls_in_process(srv_.url("/s/index.m3u8"), std::nullopt, base(), {});
  EXPECT_TRUE(hlstest::probe(got).video);
  const size_t fetched = srv_.requests().size();  // playlist + every segment
  EXPECT_GE(fetched, 7u);
  EXPECT_EQ(count_of(socks.output(), "connected to 127.0.0.1:" + std::to_string(srv_.port())), fetched)
      << socks.output();
  // and without the proxy running, nothing arrives
  socks.stop();
  srv_.clear_log();
  EXPECT_NE(message_of([&] { video_dl::hls_in_process(srv_.url("/s/index.m3u8"), std::nullopt, base(), {}); }),
            "<no failure>");
  EXPECT_EQ(srv_.requests().size(), 0u);
}

}  // namespace
