// The best-video choice: candidate order, failures and stops, the choice between ffmpeg and the
// segment download, and the rule that nothing named "<id>." exists before the video is complete.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "support/http_server.h"
#include "support/proxies.h"
#include "test_hls_fixture.h"
#include "video_dl/video_dl.h"

namespace fs = std::filesystem;
using hlstest::TempDir;
using testsupport::message_of;

namespace {

// Checks video_dl::_res on bare URLs, then runs video_dl::download_best against a loopback HTTP
// server. The Best fixture gives each test its own folder, server and output base "42", and tests
// choose which ffmpeg is found by replacing PATH: none, a recording spy or a failing script. After
// the download, a test compares what it returned or threw with the on_start log, the server's
// request log and the names left in the output folder. Proxies have to be started before PATH is
// replaced, because they are looked up there too.
struct ResCase {
  const char* url;
  int want;
};

// GoogleTest finds this by argument-dependent lookup and prints the URL for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const ResCase& c, std::ostream* os) { *os << c.url; }

class Res : public testing::TestWithParam<ResCase> {};

TEST_P(Res, ReadsTheNameOfTheFile) { EXPECT_EQ(video_dl::_res(GetParam().url), GetParam().want); }

// The cases fix the matching rules: either letter case counts, a folder such as 1080p/ counts too,
// and the query does not (?x=360p is ignored). At most four digits are taken, so 12345p gives
// 2345. A letter straight after the p spoils the match, so 720px gives 0, the value for no
// resolution.
INSTANTIATE_TEST_SUITE_P(
    Cases, Res,
    testing::Values(ResCase{"https://v.pinimg.com/videos/mc/720p/ab/cd/x_720p.mp4", 720},
                    ResCase{"https://v.pinimg.com/videos/x_480w.mp4", 480},
                    ResCase{"https://v.pinimg.com/videos/x_480W.mp4", 480},
                    ResCase{"https://v.pinimg.com/videos/x/V_720P_abc.mp4", 720},
                    ResCase{"https://v.pinimg.com/videos/1080p/a.mp4?x=360p", 1080},
                    ResCase{"https://v.pinimg.com/videos/12345p.mp4", 2345},
                    ResCase{"https://v.pinimg.com/videos/720px.mp4", 0},
                    ResCase{"https://v.pinimg.com/videos/clip.mp4", 0}));

// The calls of on_start, in order.
struct StartLog {
  std::mutex m;
  std::vector<std::pair<std::string, int>> calls;
  // The callback keeps a pointer to this log, so the log must outlive the download that uses it.
  video_dl::OnStart fn() {
    return [this](const std::string& kind, int res) {
      std::lock_guard l(m);
      calls.emplace_back(kind, res);
    };
  }
};

class Best : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out_dir());
    fs::create_directories(tmp_ / "nobin");
    // The working directory is an empty folder, so a lookup relative to it finds no ffmpeg either.
    cwd_ = std::make_unique<hlstest::CurrentDir>(tmp_ / "nobin");
  }
  fs::path out_dir() const { return tmp_ / "out"; }
  std::string base() const { return (out_dir() / "42").string(); }
  // PATH names just the empty folder. A test calls either this or spy(), and once: the assignment
  // builds the new guard before it destroys the one path_ held.
  void no_ffmpeg() { path_ = std::make_unique<hlstest::EnvVar>("PATH", (tmp_ / "nobin").string()); }
  // PATH becomes the spy's folder alone, so its ffmpeg is the one found. The fixture owns the spy;
  // the reference ends with the test or with another call.
  hlstest::FfmpegSpy& spy() {
    spy_ = std::make_unique<hlstest::FfmpegSpy>(tmp_.path());
    path_ = std::make_unique<hlstest::EnvVar>("PATH", spy_->folder.string());
    return *spy_;
  }
  void serve(const hlstest::StreamSpec& spec, const std::string& sub = "s") {
    hlstest::serve_hls(srv_, tmp_.path(), spec, sub);
  }
  // A small real MP4 file served at path.
  void serve_mp4(const std::string& path, double seconds = 1) {
    // The counter gives each call its own file, so a second call does not overwrite a file that an
    // earlier reply still points to.
    const fs::path f = tmp_ / ("mp4" + std::to_string(n_++) + ".mp4");
    const auto r = hlstest::run(hlstest::real_ffmpeg(),
                                {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                 "testsrc=size=160x120:rate=10:duration=" + std::to_string(seconds),
                                 "-f", "lavfi", "-i", "sine=duration=" + std::to_string(seconds),
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                 "-c:a", "aac", "-shortest", f.string()});
    // A fatal assertion returns from this helper only; the calling test goes on with nothing
    // served at path.
    ASSERT_EQ(r.code, 0) << r.err;
    testsupport::Reply rep;
    rep.file = f;
    rep.content_type = "video/mp4";
    srv_.set(path, rep);
  }
  // Everything in the output folder that the job would take for a saved pin 42.
  std::vector<std::string> saved_names() const { return hlstest::names_with_prefix(out_dir(), "42."); }

  // A stop test that also records whether a "42." name showed up while the download ran.
  video_dl::StopTest watching_stop(std::function<bool(int)> answer = [](int) { return false; }) {
    // The counter is raised before answer sees it, so the first call passes 1. With n > 3 the
    // fourth call is the first to stop, and every later one stops too. The folder is checked
    // first, so a name present at the stopping call is recorded as well.
    return [this, answer] {
      if (!saved_names().empty()) premature_ = true;
      return answer(++stop_calls_);
    };
  }

  // Declared first and so destroyed last: the server and the guards below use paths inside this
  // folder.
  TempDir tmp_;
  hlstest::NetScope net_{"direct"};
  testsupport::HttpServer srv_;
  std::unique_ptr<hlstest::CurrentDir> cwd_;
  std::unique_ptr<hlstest::EnvVar> path_;
  std::unique_ptr<hlstest::FfmpegSpy> spy_;
  // Atomic, like the counter below, because a download with several parts may call the stop test
  // from several threads.
  std::atomic<bool> premature_{false};
  std::atomic<int> stop_calls_{0};
  int n_ = 0;
};

TEST_F(Best, NoCandidateIsNoVideoUrl) {
  StartLog log;
  // An empty list and a list without a usable URL must fail alike. The extension has to end the
  // path: .mp4 inside a query or .m3u8 before .txt does not count.
  for (const auto& urls : std::vector<std::vector<std::string>>{
           {},
           {"https://v.example/a.webm", "https://v.example/page?file=a.mp4", "https://v.example/a.m3u8.txt"}}) {
    EXPECT_EQ(message_of([&] { video_dl::download_best(urls, base(), {}, log.fn()); }), "no video url");
  }
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(Best, TriesMp4ByResolutionThenHlsAndReportsTheLastFailure) {
  no_ffmpeg();
  serve({.seconds = 1, .aes = true});  // without ffmpeg: "Encrypted HLS needs ffmpeg."
  StartLog log;
  int dead_port;  // a master playlist that cannot be read: no on_start for it
  {
    // The server is gone at the end of this block, which leaves a port number where nothing
    // listens.
    testsupport::HttpServer gone;
    dead_port = gone.port();
  }
  // The order is mixed on purpose for the checks below. The first playlist has .mp4 in its query
  // and must still count as HLS; .MP4 in capitals must count as MP4.
  const std::vector<std::string> urls = {
      srv_.url("/a_480p.mp4"), srv_.url("/stream/index.m3u8?x=.mp4"), srv_.url("/b.mp4"),
      srv_.url("/c_720p.mp4"), srv_.url("/d_720p.MP4?token=1"),
      "http://127.0.0.1:" + std::to_string(dead_port) + "/dead.m3u8", srv_.url("/s/index.m3u8"),
  };
  testsupport::Reply empty;
  empty.body = "#EXTM3U\n#EXT-X-ENDLIST\n";
  srv_.set("/stream/index.m3u8", empty);  // "No segments in playlist"
  // nothing is served at the MP4 paths: every candidate fails
  EXPECT_EQ(message_of([&] { video_dl::download_best(urls, base(), {}, log.fn()); }),
            "Encrypted HLS needs ffmpeg.");
  using C = std::vector<std::pair<std::string, int>>;
  // Seven URLs give six calls, since the unreadable playlist is not reported. The MP4s without a
  // resolution come last among the MP4s, with 0.
  EXPECT_EQ(log.calls, (C{{"MP4", 720}, {"MP4", 720}, {"MP4", 480}, {"MP4", 0}, {"HLS", 0}, {"HLS", 0}}));
  std::vector<std::string> order;
  // Repeated requests for one path in a row, such as a probe and its retries, are folded into one
  // entry.
  for (const auto& r : srv_.requests())
    if (order.empty() || order.back() != r.path) order.push_back(r.path);
  // The two 720p files tie and keep the order in which they were given, as do the playlists.
  EXPECT_EQ(order, (std::vector<std::string>{"/c_720p.mp4", "/d_720p.MP4", "/a_480p.mp4", "/b.mp4",
                                             "/stream/index.m3u8", "/s/index.m3u8"}));
  EXPECT_TRUE(hlstest::names_in(out_dir()).empty());
}

TEST_F(Best, SecondMp4SavesTheVideo) {
  serve_mp4("/good_360p.mp4", 2);
  StartLog log;
  const auto got = video_dl::download_best({srv_.url("/bad_720p.mp4"), srv_.url("/good_360p.mp4")},
                                           base(), watching_stop(), log.fn());
  EXPECT_EQ(got, base() + ".mp4");
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  EXPECT_EQ(log.calls.size(), 2u);
  EXPECT_FALSE(premature_);
  EXPECT_EQ(hlstest::names_in(out_dir()), std::vector<std::string>{"42.mp4"});
}

TEST_F(Best, StopPassesAtOnceAndLeavesNothing) {
  testsupport::Reply big;
  big.generated = 3 * 1024 * 1024;  // ranged: six parts, each stopped at a chunk
  srv_.set("/big_720p.mp4", big);
  serve_mp4("/small_360p.mp4");
  StartLog log;
  const auto stop = watching_stop([](int n) { return n > 3; });
  try {
    video_dl::download_best({srv_.url("/big_720p.mp4"), srv_.url("/small_360p.mp4")}, base(), stop, log.fn());
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "stopped");
  }
  // A stop ends the whole job: unlike a failure, it must not lead on to the next candidate.
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(srv_.count("/small_360p.mp4"), 0u);
  EXPECT_FALSE(premature_);
  EXPECT_TRUE(hlstest::names_in(out_dir()).empty());
}

TEST_F(Best, StoppedSegmentDownloadLeavesNothing) {
  no_ffmpeg();
  serve({.seconds = 4, .segment = 0.5});
  // Cleaning up after pin 42 must leave the file of another pin in the same folder alone.
  std::ofstream(out_dir() / "43.jpg") << "another pin";
  const auto stop = watching_stop([](int n) { return n > 4; });
  EXPECT_EQ(message_of([&] { video_dl::download_best({srv_.url("/s/index.m3u8")}, base(), stop); }),
            "stopped");
  EXPECT_FALSE(premature_);
  EXPECT_EQ(hlstest::names_in(out_dir()), std::vector<std::string>{"43.jpg"});
}

// A stand-in ffmpeg that writes part of its output file and fails, on the stream-copy path
// (direct) and on the remux path (SOCKS proxy): nothing stays behind.
TEST_F(Best, FailedFfmpegRunLeavesNothing) {
  serve({.seconds = 1});
  testsupport::Microsocks socks;  // started while PATH still finds it
  const fs::path bin = tmp_ / "fakebin";
  fs::create_directories(bin);
  // The loop leaves the script's last argument in "last", which is the output path. The script
  // uses shell builtins only, so it runs although PATH holds nothing but its own folder.
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\nexit 1\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  hlstest::EnvVar env("PATH", bin.string());
  // The empty string stands for no proxy. The two messages tell the paths apart: "ffmpeg failed"
  // for the stream copy, "ffmpeg remux failed" once the segments have been fetched through SOCKS.
  for (const auto& proxy : {std::string(), socks.url()}) {
    hlstest::NetScope net(proxy.empty() ? "direct" : "custom", proxy);
    EXPECT_EQ(message_of([&] { video_dl::download_best({srv_.url("/s/index.m3u8")}, base()); }),
              proxy.empty() ? "ffmpeg failed" : "ffmpeg remux failed");
    // GoogleTest evaluates the streamed text only when the check fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(hlstest::names_in(out_dir()).empty()) << hlstest::names_in(out_dir()).front();
  }
}

// Which HLS method runs: ffmpeg's own fetch when ffmpeg is found and the proxy is no SOCKS proxy,
// else the segment download (remuxed by ffmpeg when there is one).
enum class Proxy { direct, http, socks };
struct MethodCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  bool ffmpeg;
  Proxy proxy;
  bool master;            // a master playlist with two variants and a separate audio rendition
  const char* want_ext;
  bool want_copy;         // ffmpeg fetched the stream itself
  bool want_audio;
  // The height of the chosen variant, or 0 for a plain media playlist, which states none.
  int want_res;
};

// Derives from the proxy class to reach its dir_, where the proxy's output is kept.
class LoggedSocks : public testsupport::Microsocks {
 public:
  std::string output() const {
    std::ifstream f(dir_ / "output.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

// Best is not parameterized itself, so the parameter interface is mixed in here.
class BestMethod : public Best, public testing::WithParamInterface<MethodCase> {};

TEST_P(BestMethod, ChoosesByFfmpegAndProxy) {
  const auto& c = GetParam();
  std::string url;
  if (c.master) {
    hlstest::serve_variant_streams(srv_, tmp_.path());
    testsupport::Reply m;
    // The taller variant has the lower bandwidth (240 lines at 200000 against 120 at 300000), so
    // an expected 240 shows that height outranks bandwidth. The relative URIs resolve against
    // /master.m3u8.
    m.body =
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"snd\",NAME=\"en\",URI=\"aud/index.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=320x240,AUDIO=\"snd\"\nv240/index.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,AUDIO=\"snd\"\nv120/index.m3u8\n";
    srv_.set("/master.m3u8", m);
    url = srv_.url("/master.m3u8");
  } else {
    serve({.seconds = 2});
    url = srv_.url("/s/index.m3u8");
  }
  std::unique_ptr<testsupport::Tinyproxy> http;
  std::unique_ptr<LoggedSocks> socks;
  // Declared after the proxies, so the network setting is dropped before the proxy it points to
  // goes away.
  std::unique_ptr<hlstest::NetScope> net;
  if (c.proxy == Proxy::http) {
    http = std::make_unique<testsupport::Tinyproxy>();
    net = std::make_unique<hlstest::NetScope>("custom", http->url());
  } else if (c.proxy == Proxy::socks) {
    socks = std::make_unique<LoggedSocks>();
    net = std::make_unique<hlstest::NetScope>("custom", socks->url());
  }
  // the proxies are started while PATH still finds them
  hlstest::FfmpegSpy* ff = nullptr;
  if (c.ffmpeg) ff = &spy();
  else no_ffmpeg();

  StartLog log;
  const auto got = video_dl::download_best({url}, base(), watching_stop(), log.fn());
  EXPECT_EQ(got, base() + c.want_ext);
  EXPECT_EQ(hlstest::names_in(out_dir()), std::vector<std::string>{std::string("42") + c.want_ext});
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video);
  EXPECT_EQ(p.audio, c.want_audio);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  EXPECT_EQ(log.calls, (std::vector<std::pair<std::string, int>>{{"HLS", c.want_res}}));
  EXPECT_FALSE(premature_);

  if (ff) {
    const auto calls = ff->calls();
    // One run in either method: ffmpeg fetches the stream itself, or it remuxes the downloaded
    // segments.
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0];
    // The -headers option belongs to ffmpeg's own HTTP fetch; a remux of local files has no use
    // for it, so it tells the two methods apart.
    const bool copy = std::find(args.begin(), args.end(), "-headers") != args.end();
    EXPECT_EQ(copy, c.want_copy);
    // ffmpeg never writes under a name the job would take for a saved pin
    EXPECT_NE(fs::path(args.back()).filename().string().rfind("42.", 0), 0u) << args.back();
    const bool proxied = std::find(args.begin(), args.end(), "-http_proxy") != args.end();
    EXPECT_EQ(proxied, c.proxy == Proxy::http);
  }
  if (http) {
    // A request through an HTTP proxy carries the full origin in its GET line, so finding it in
    // the log shows that the stream went through the proxy.
    EXPECT_NE(http->log().find("GET " + srv_.origin()), std::string::npos) << http->log();
  }
  if (socks) {
    const std::string needle = "connected to 127.0.0.1:" + std::to_string(srv_.port());
    size_t n = 0;
    const std::string out = socks->output();
    for (auto pos = out.find(needle); pos != std::string::npos; pos = out.find(needle, pos + 1)) ++n;
    // As many proxy connections to the server's port as requests the server saw: a request that
    // went around the proxy would make the numbers differ.
    EXPECT_EQ(n, srv_.requests().size()) << out;
  }
}

// With SOCKS, ffmpeg only remuxes, so the result is .mp4 but want_copy is false. Without ffmpeg
// the result stays .ts, and the master case has no sound because its audio is a separate
// rendition.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestMethod,
    testing::Values(MethodCase{"ffmpeg_direct", true, Proxy::direct, false, ".mp4", true, true, 0},
                    MethodCase{"ffmpeg_http_proxy_master", true, Proxy::http, true, ".mp4", true, true, 240},
                    MethodCase{"ffmpeg_socks_master", true, Proxy::socks, true, ".mp4", false, true, 240},
                    MethodCase{"no_ffmpeg_direct", false, Proxy::direct, false, ".ts", false, true, 0},
                    MethodCase{"no_ffmpeg_socks_master", false, Proxy::socks, true, ".ts", false, false, 240}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
