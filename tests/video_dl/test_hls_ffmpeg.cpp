// HLS through ffmpeg: finding the executable, its argument list, its failure messages, and real
// runs of Debian's ffmpeg against streams served on loopback (directly and through tinyproxy).
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "support/http_server.h"
#include "support/proxies.h"
#include "test_hls_fixture.h"
#include "video_dl/hls.h"
#include "video_dl/net.h"

namespace fs = std::filesystem;
using hlstest::TempDir;

namespace {

// Runs f on a thread of its own, as the job's download threads do, and hands back its result.
template <class F>
auto on_thread(F f) {
  // the result travels through the join, which every tool sees as ordering
  std::optional<decltype(f())> result;
  // An exception that leaves a std::thread ends the whole process, so it is caught on the worker
  // and carried over to the caller.
  std::exception_ptr failure;
  std::thread([&] {
    try {
      // f must return a value, since an optional of void cannot be formed; callers with nothing to
      // hand back still return what they called.
      result.emplace(f());
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  // Rethrown before the result is touched: when f threw, the optional is still empty and must not
  // be dereferenced.
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// The stream is a temporary, closed at the end of its own statement, so the whole script is on
// disk before it gets its execute bit. Missing parent folders are created first.
void write_script(const fs::path& p, const std::string& body) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
}

// ---- the search for ffmpeg -------------------------------------------------------------------

enum class Entry { exec, plain_file, folder, none };

struct SearchCase {
  const char* name;
  Entry in_cwd;
  std::vector<Entry> path_dirs;  // one PATH folder per entry, in order
  int want;                      // -1: none, 0: the current folder, n: the n-th PATH folder
};
// GoogleTest finds this overload by the argument's type and prints the case's name in reports
// instead of the raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }


class FfmpegSearch : public testing::TestWithParam<SearchCase> {};

// Lays out a current folder and numbered PATH folders p1, p2 and so on from the case, then
// compares what the search returns. For path_in_order, p1 is empty while p2 and p3 both hold a
// script, so a want of 2 means the answer must be p2/ffmpeg.
TEST_P(FfmpegSearch, FindsTheFirstExecutable) {
  const auto& c = GetParam();
  TempDir t;
  auto place = [](const fs::path& dir, Entry e) {
    fs::create_directories(dir);
    if (e == Entry::exec) write_script(dir / "ffmpeg", "exit 0");
    if (e == Entry::plain_file) std::ofstream(dir / "ffmpeg") << "not a program";
    if (e == Entry::folder) fs::create_directories(dir / "ffmpeg");
  };
  place(t / "cwd", c.in_cwd);
  std::string path;
  for (size_t i = 0; i < c.path_dirs.size(); ++i) {
    const fs::path d = t / ("p" + std::to_string(i + 1));
    place(d, c.path_dirs[i]);
    path += (path.empty() ? "" : ":") + d.string();
  }
  // Declared after t, so this and the PATH change below are destroyed before the temporary folder
  // they point into.
  hlstest::CurrentDir cwd(t / "cwd");
  // An empty PATH entry conventionally means the current folder, which would blur the two places
  // searched. A case without PATH folders therefore gets the name of a folder that is not created.
  hlstest::EnvVar env("PATH", path.empty() ? (t / "empty").string() : path);
  const auto got = video_dl::_ffmpeg();
  if (c.want < 0) {
    // The streamed part is evaluated only when the check fails, which is when got holds a value,
    // so the dereference is valid.
    EXPECT_FALSE(got) << *got;
  } else if (c.want == 0) {
    // The current folder's match is expected in relative form. value_or turns an empty result into
    // an ordinary mismatch instead of an invalid dereference.
    EXPECT_EQ(got.value_or(""), "./ffmpeg");
  } else {
    EXPECT_EQ(got.value_or(""), (t / ("p" + std::to_string(c.want)) / "ffmpeg").string());
  }
}

// Each entry kind that must be skipped is placed both in the current folder and ahead of a real
// match on PATH, so both steps of the search are tried. The last argument makes the case name part
// of the test name, so names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FfmpegSearch,
    testing::Values(SearchCase{"current_folder_first", Entry::exec, {Entry::exec}, 0},
                    SearchCase{"path_in_order", Entry::none, {Entry::none, Entry::exec, Entry::exec}, 2},
                    SearchCase{"folder_named_ffmpeg_skipped", Entry::folder, {Entry::folder, Entry::exec}, 2},
                    SearchCase{"non_executable_skipped", Entry::plain_file, {Entry::plain_file, Entry::exec}, 2},
                    SearchCase{"nowhere", Entry::none, {Entry::none, Entry::plain_file}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the argument list -----------------------------------------------------------------------

// Stands for the header block in the tables (the headers themselves are set at start-up).
const std::string kBlock = "<header block>";

// The expected list may hold kBlock wherever the header text belongs; the test swaps it for the
// real text before comparing.
struct ArgsCase {
  const char* name;
  std::optional<std::string> audio;
  std::string px;
  std::vector<std::string> want;
};
void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }


class CopyArgs : public testing::TestWithParam<ArgsCase> {};

TEST_P(CopyArgs, ListsEveryArgument) {
  const auto& c = GetParam();
  // Both header lines end in CRLF, the last one included, and the whole block travels as one
  // argument.
  const std::string block = "User-Agent: " + video_dl::UA + "\r\nReferer: " + video_dl::REFERER + "\r\n";
  auto want = c.want;
  for (auto& a : want)
    if (a == kBlock) a = block;
  // The full vectors are compared, so the order counts as well as the content. ffmpeg applies an
  // option to the input that follows it, and a header or proxy option placed after its -i would
  // miss that input.
  EXPECT_EQ(video_dl::_ffmpeg_copy_args("http://h/v.m3u8", c.audio, "/o/1.mp4", c.px), want);
}

using V = std::vector<std::string>;
// With separate audio, the headers and proxy are repeated before the second -i because they do not
// carry over between inputs. The maps then take video from input 0 and sound from input 1. An
// empty audio string must give the same list as no audio, and a SOCKS address must add no
// -http_proxy, an option meant for HTTP proxies.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyArgs,
    testing::Values(
        ArgsCase{"one_input_direct", std::nullopt, "",
                 V{"-y", "-loglevel", "error", "-nostats", "-headers", kBlock, "-i",
                   "http://h/v.m3u8", "-c", "copy", "/o/1.mp4"}},
        ArgsCase{"empty_audio_is_none", std::string(), "",
                 V{"-y", "-loglevel", "error", "-nostats", "-headers", kBlock, "-i",
                   "http://h/v.m3u8", "-c", "copy", "/o/1.mp4"}},
        ArgsCase{"audio_and_http_proxy", std::string("http://h/a.m3u8"), "http://u:p@127.0.0.1:8080",
                 V{"-y", "-loglevel", "error", "-nostats",
                   "-headers", kBlock, "-http_proxy", "http://u:p@127.0.0.1:8080", "-i", "http://h/v.m3u8",
                   "-headers", kBlock, "-http_proxy", "http://u:p@127.0.0.1:8080", "-i", "http://h/a.m3u8",
                   "-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "/o/1.mp4"}},
        ArgsCase{"https_proxy_passed", std::nullopt, "https://proxy:443",
                 V{"-y", "-loglevel", "error", "-nostats", "-headers", kBlock, "-http_proxy",
                   "https://proxy:443", "-i", "http://h/v.m3u8", "-c", "copy", "/o/1.mp4"}},
        ArgsCase{"socks_proxy_left_out", std::nullopt, "socks5://127.0.0.1:1080",
                 V{"-y", "-loglevel", "error", "-nostats", "-headers", kBlock, "-i",
                   "http://h/v.m3u8", "-c", "copy", "/o/1.mp4"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failure messages ------------------------------------------------------------------------

TEST(FfmpegMessage, TrimsKeepsTheTailAndReplacesBadBytes) {
  using video_dl::_ffmpeg_message;
  EXPECT_EQ(_ffmpeg_message("", "ffmpeg failed"), "ffmpeg failed");
  // Text made only of white space counts as no text, so the caller's fallback is returned.
  EXPECT_EQ(_ffmpeg_message(" \r\n\t ", "ffmpeg remux failed"), "ffmpeg remux failed");
  EXPECT_EQ(_ffmpeg_message("  short error\n", "x"), "short error");
  std::string long_err;
  for (int i = 0; i < 1000; ++i) long_err += static_cast<char>('a' + i % 26);
  // Trimming has to come before the cut: of 1000 letters the last 300 remain, starting at 700.
  // Cutting first would spend two of the 300 places on the newlines.
  EXPECT_EQ(_ffmpeg_message(long_err + "\n\n", "x"), long_err.substr(700));
  // characters, not bytes: 400 two-byte letters keep 300 letters
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\xc3\xa9";
  // The text is 800 bytes long and 300 letters take 600 of them, so the kept part starts at byte
  // 200, on a letter boundary.
  EXPECT_EQ(_ffmpeg_message(wide, "x"), wide.substr(200));
  // The byte ff cannot occur in UTF-8; it is replaced by U+FFFD, which is the three bytes ef bf
  // bd.
  EXPECT_EQ(_ffmpeg_message("bad \xff byte", "x"), "bad \xef\xbf\xbd byte");
}

// ---- real runs -------------------------------------------------------------------------------

class FfmpegRun : public testing::Test {
 protected:
  // The stream's files go to a folder named sub under tmp_ and are served below the same name, so
  // the default playlist is at /s/index.m3u8.
  void serve(const hlstest::StreamSpec& spec, const std::string& sub = "s") {
    hlstest::serve_hls(srv_, tmp_.path(), spec, sub);
  }
  std::string out(const char* name = "1.mp4") { return (tmp_ / name).string(); }

  TempDir tmp_;
  // Members are destroyed in reverse order: the server goes first, then the network setting is put
  // back, and tmp_, whose files are being served, goes last.
  hlstest::NetScope net_{"direct"};
  testsupport::HttpServer srv_;
};

TEST_F(FfmpegRun, CopiesTsStreamWithSound) {
  serve({});
  const auto got = on_thread([&] { return video_dl::hls_via_ffmpeg(srv_.url("/s/index.m3u8"), std::nullopt, out()); });
  EXPECT_EQ(got, out());
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_EQ(p.height, 120);
  // The tolerance leaves room for audio frames and container timing, which rarely end exactly on
  // the requested second.
  EXPECT_NEAR(p.duration, 3.0, 0.5);
  // ffmpeg fetched with the download headers
  const auto seen = srv_.requests_to("/s/index.m3u8");
  // Stops the test here when no request arrived, because the next lines index the first element.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), video_dl::UA);
  EXPECT_EQ(seen[0].header("Referer").value_or(""), video_dl::REFERER);
  // Segments are numbered from 000, so this is the third one; its request shows that ffmpeg went
  // on past the playlist.
  EXPECT_GE(srv_.count("/s/seg002.ts"), 1u);
}

TEST_F(FfmpegRun, CopiesFmp4StreamWithInitialisationMap) {
  serve({.seconds = 2, .fmp4 = true});
  const auto got = on_thread([&] { return video_dl::hls_via_ffmpeg(srv_.url("/s/index.m3u8"), std::nullopt, out()); });
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  // Fragmented MP4 segments carry no codec setup of their own; it is in the initialisation file,
  // which therefore has to be fetched too.
  EXPECT_GE(srv_.count("/s/init.mp4"), 1u);
}

TEST_F(FfmpegRun, DecryptsAes128WithServedKey) {
  serve({.seconds = 2, .aes = true});
  const auto got = on_thread([&] { return video_dl::hls_via_ffmpeg(srv_.url("/s/index.m3u8"), std::nullopt, out()); });
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  // The segments are unreadable without the key, so the probe results above depend on this request
  // having been made.
  EXPECT_GE(srv_.count("/s/key.bin"), 1u);
}

// Follows the path from a master playlist to a finished file: the variant is chosen first, then
// its video and audio addresses are passed on as two inputs. The 240-line variant has the lower
// bandwidth and comes second, so neither bandwidth nor position can explain the expected choice.
TEST_F(FfmpegRun, MasterVariantWithSeparateAudioAndOverwrite) {
  hlstest::serve_variant_streams(srv_, tmp_.path());
  testsupport::Reply m;
  m.body =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"snd\",NAME=\"en\",DEFAULT=YES,URI=\"aud/index.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=160x120,AUDIO=\"snd\"\nv120/index.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=320x240,AUDIO=\"snd\"\nv240/index.m3u8\n";
  srv_.set("/master.m3u8", m);
  // The output name is already taken, so the run succeeds only if ffmpeg overwrites without
  // asking, which is what -y is for.
  std::ofstream(out()) << "an older file at the same name";
  const auto v = video_dl::best_hls_variant(srv_.url("/master.m3u8"));
  EXPECT_EQ(v.height, 240);
  const auto got = on_thread([&] { return video_dl::hls_via_ffmpeg(v.url, v.audio_url, out()); });
  const auto p = hlstest::probe(got);
  EXPECT_TRUE(p.video && p.audio);
  EXPECT_EQ(p.height, 240);
  EXPECT_NEAR(p.duration, 2.0, 0.5);
  EXPECT_EQ(srv_.count("/v120/index.m3u8"), 0u);
}

TEST_F(FfmpegRun, GoesThroughTheHttpProxy) {
  serve({.seconds = 2});
  testsupport::Tinyproxy proxy;
  // Nested inside the fixture's own NetScope. It is destroyed first, so it puts back the direct
  // setting before net_ restores the one from before the test.
  hlstest::NetScope via_proxy("custom", proxy.url());
  on_thread([&] { return video_dl::hls_via_ffmpeg(srv_.url("/s/index.m3u8"), std::nullopt, out()); });
  EXPECT_TRUE(hlstest::probe(out()).video);
  const std::string log = proxy.log();
  // A client talking to an HTTP proxy sends the full address in its request line, so these log
  // entries show that both the playlist and a segment took that way.
  EXPECT_NE(log.find("GET " + srv_.url("/s/index.m3u8")), std::string::npos) << log;
  EXPECT_NE(log.find("GET " + srv_.url("/s/seg001.ts")), std::string::npos) << log;
}

TEST_F(FfmpegRun, FailureCarriesFfmpegsErrorText) {
  // nothing served at this path: ffmpeg exits non-zero and says why
  const std::string msg = on_thread([&] {
    return testsupport::message_of(
        [&] { video_dl::hls_via_ffmpeg(srv_.url("/none/index.m3u8"), std::nullopt, out()); });
  });
  EXPECT_NE(msg, "<no failure>");
  EXPECT_NE(msg, "ffmpeg failed");
  // The message is limited to 300 characters, not bytes, and a UTF-8 character takes at most four
  // bytes, hence 1200.
  EXPECT_LE(msg.size(), 300u * 4);
  EXPECT_NE(msg.find("404"), std::string::npos) << msg;
}

// The spy is the one ffmpeg that can be found here, and it logs each start. An empty log therefore
// means that the address was refused before a process was launched, not that ffmpeg itself failed
// on it.
TEST_F(FfmpegRun, HandsOnlyHttpUrlsToFfmpeg) {
  hlstest::FfmpegSpy spy(tmp_.path());
  hlstest::CurrentDir cwd(tmp_.path());
  hlstest::EnvVar env("PATH", spy.folder.string());
  const std::string secret = (tmp_ / "secret.txt").string();
  std::ofstream(secret) << "local data";
  const std::string ok = srv_.url("/s/index.m3u8");
  // The first three put a local path in the media address; the last two pair a good address with a
  // bad audio one, so both parameters must be checked. The final "-i" has the form of an option
  // instead of an address.
  const std::vector<std::pair<std::string, std::optional<std::string>>> inputs = {
      {"file://" + secret, std::nullopt}, {secret, std::nullopt}, {"concat:" + secret, std::nullopt},
      {ok, "file://" + secret}, {ok, "-i"}};
  for (const auto& [media, audio] : inputs) {
    EXPECT_THROW(video_dl::hls_via_ffmpeg(media, audio, out()), std::runtime_error) << media;
  }
  EXPECT_TRUE(spy.calls().empty());
  EXPECT_FALSE(fs::exists(out()));
}

struct FakeCase {
  const char* name;
  const char* script;
  std::optional<std::string> want_failure;  // none: success
};
void PrintTo(const FakeCase& c, std::ostream* os) { *os << c.name; }


class FakeFfmpeg : public testing::TestWithParam<FakeCase> {};

// A stand-in ffmpeg on PATH: only its exit status and error output count.
TEST_P(FakeFfmpeg, ExitStatusDecides) {
  TempDir t;
  write_script(t / "bin" / "ffmpeg", GetParam().script);
  // The new current folder holds only bin, so the search finds no ffmpeg there and goes on to
  // PATH.
  hlstest::CurrentDir cwd(t.path());
  hlstest::EnvVar env("PATH", (t / "bin").string());
  hlstest::NetScope net("direct");
  if (!GetParam().want_failure) {
    // The script writes no file, so success here rests on the exit status alone, and the output
    // name comes back unchanged.
    EXPECT_EQ(video_dl::hls_via_ffmpeg("http://127.0.0.1:9/v.m3u8", std::nullopt, "o.mp4"), "o.mp4");
    return;
  }
  try {
    video_dl::hls_via_ffmpeg("http://127.0.0.1:9/v.m3u8", std::nullopt, "o.mp4");
    // By default FAIL records the failure and returns without throwing, so the catch below does
    // not swallow it.
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), *GetParam().want_failure);
  }
}

// Blank error output is trimmed to nothing and gives the same fallback as silence, while text on
// the error stream with status 0 is still a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeFfmpeg,
    testing::Values(FakeCase{"silent_failure", "exit 3", "ffmpeg failed"},
                    FakeCase{"blank_error_output", "printf '  \\n\\n' >&2; exit 1", "ffmpeg failed"},
                    FakeCase{"error_text", "echo '  Server returned 403 Forbidden  ' >&2; exit 1",
                             "Server returned 403 Forbidden"},
                    FakeCase{"warnings_on_success", "echo 'some warning' >&2; exit 0", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
