// The picture and video tasks against a local media server reached through the job's proxy.
#include "media_fixture.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <thread>

using namespace bridge_test;

namespace {

// Fixture that calls a job's picture and video tasks directly, without starting the job, so no
// browser or extension takes part. A task takes itself off inflight when it ends, which is why
// tests set that counter by hand first. The recorder is declared after the job and is therefore
// destroyed before it.
class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The job takes the proxy setting when it is made. The media member already exists at this
    // point, so the job's downloads go to the local server.
    job = make_job(out.str());
    rec = std::make_unique<Recorder>(*job);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Names that begin with a dot are listed too, so a temporary file left behind makes a
    // comparison fail. The iteration order of a folder is unspecified, hence the sort.
    for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> seen() const {
    std::vector<std::string> urls;
    // Full addresses with their query, in the order of the server's log; the order in which
    // candidates are tried is checked with this.
    for (const auto& q : media.srv.requests()) urls.push_back(q.url);
    return urls;
  }

  MediaProxy media;
  TempDir out;
  std::unique_ptr<bridge::ExtWorker> job;
  std::unique_ptr<Recorder> rec;
};

}  // namespace

// Traces the addresses tried for one picture. For /236x/x.gif?sig=1 they are /originals/x.gif,
// then the same name with .jpg, .png and .webp, and last the posted address with its query. The
// first usable picture ends the search and gives the saved file its ending.
TEST_F(Tasks, PictureCandidatesAndFileNames) {
  const std::string H = "http://i.pinimg.com";
  struct Case {
    const char* what;
    std::string src;
    // A route is found without regard to the query: the one for /236x/x.gif also answers the
    // request with ?sig=1.
    std::vector<std::pair<std::string, testsupport::Reply>> routes;  // others answer 404
    bool saved;
    std::string file;                 // name saved
    std::vector<std::string> asked;   // every URL requested, in order
  } cases[] = {
      {"original by size segment, query dropped", H + "/236x/ab/x.jpg?w=1",
       {{H + "/originals/ab/x.jpg", media.image("JPG")}}, true, "1.jpg", {H + "/originals/ab/x.jpg"}},
      {"capital extension kept", H + "/236x/x.JPG",
       {{H + "/originals/x.JPG", media.image("JPG")}}, true, "1.JPG", {H + "/originals/x.JPG"}},
      {"no extension", H + "/p/x", {{H + "/p/x", media.image("X")}}, true, "1.jpg", {H + "/p/x"}},
      {"html and 404 skipped", H + "/564x/x.jpg",
       {{H + "/originals/x.jpg", media.image("<html>", "text/html")},
        {H + "/originals/x.png", media.status(404, "image/png")},
        {H + "/originals/x.webp", media.image("W", "image/webp")}},
       true, "1.webp", {H + "/originals/x.jpg", H + "/originals/x.png", H + "/originals/x.webp"}},
      {"posted URL last, also when it equals base", H + "/p/x.png", {}, false, "",
       {H + "/p/x.png", H + "/p/x.jpg", H + "/p/x.webp", H + "/p/x.gif", H + "/p/x.png"}},
      {"posted URL as posted answers", H + "/236x/x.gif?sig=1",
       {{H + "/236x/x.gif", media.image("G", "image/gif")}}, true, "1.gif",
       {H + "/originals/x.gif", H + "/originals/x.jpg", H + "/originals/x.png", H + "/originals/x.webp",
        H + "/236x/x.gif?sig=1"}},
      {"no path characters from the URL", H + "/p/x.jp:g",
       {{H + "/p/x.jp:g", media.image("Q")}}, true, "1.jpg", {H + "/p/x.jp:g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty folder and an empty request log, because the names saved and
    // the addresses asked are compared in full.
    for (const auto& e : fs::directory_iterator(out.path())) fs::remove_all(e.path());
    media.srv.clear_log();
    for (const auto& [k, r] : c.routes) media.srv.set(k, r);
    EXPECT_EQ(job->_fetch_image("1", c.src), c.saved);
    EXPECT_EQ(files(), c.saved ? std::vector<std::string>{c.file} : std::vector<std::string>{});
    if (!c.asked.empty()) {
      EXPECT_EQ(seen(), c.asked);
    }
    // Cases share addresses. Left in place, the x.webp original of the html case would answer in
    // the later x.gif case, which expects a 404 there and the posted address to be reached.
    for (const auto& [k, r] : c.routes) media.srv.remove(k);
  }
}

TEST_F(Tasks, PicturesOnlyFromTheMediaHost) {
  const std::string self = media.srv.url("/job");  // the media server itself, as a bridge stands
  // Near misses of the allowed host: pinimg.com in the middle of a longer name, pinimg.com as a
  // bare ending without a dot before it, and i.pinimg.com as the user part in front of "@", where
  // the real host is 127.0.0.1. The others have another scheme or no host.
  const char* elsewhere[] = {
      "http://169.254.169.254/latest/meta-data/x.jpg",
      "http://i.pinimg.com.example.net/236x/x.jpg",
      "http://evilpinimg.com/236x/x.jpg",
      "http://i.pinimg.com@127.0.0.1/236x/x.jpg",
      "ftp://i.pinimg.com/236x/x.jpg",
      "file:///etc/passwd",
      "/236x/x.jpg",
  };
  std::vector<std::string> srcs(std::begin(elsewhere), std::end(elsewhere));
  srcs.push_back(self);
  for (const auto& src : srcs) {
    SCOPED_TRACE(src);
    // A new job for each address, so that the failure count starts at zero and the recorder holds
    // this address's lines alone.
    job = make_job(out.str());
    rec = std::make_unique<Recorder>(*job);
    job->inflight = 1;
    job->_image_task("40", src);
    EXPECT_TRUE(media.srv.requests().empty());  // every GET of the job would pass through it
    EXPECT_EQ(job->failed.load(), 1);
    const auto logs = rec->logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(logs[0].startsWith("Error: pin 40: the picture is not on pinimg.com: ")) << logs[0].toStdString();
    EXPECT_EQ(logs[1], "✗ 40 — could not download");
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(Tasks, EmptyPictureIsSavedAndCounted) {
  // An empty body with an image type is a valid picture: it is saved, and it raises images and ok
  // while bytes stays 0.
  media.srv.set("http://i.pinimg.com/originals/e.png", media.image("", "image/png"));
  job->inflight = 1;
  job->_image_task("7", "http://i.pinimg.com/75x75/e.png");
  EXPECT_EQ(files(), std::vector<std::string>{"7.png"});
  EXPECT_EQ(job->images.load(), 1);
  EXPECT_EQ(job->bytes.load(), 0);
  EXPECT_EQ(job->ok.load(), 1);
  EXPECT_EQ(job->inflight.load(), 0);
  auto ev = rec->events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].text, "✓ 7");
  EXPECT_EQ(ev[1].name, "progress");
  // The numbers begin with ok. The log line, progress and stats come in this order, so stats
  // already includes the picture just saved.
  EXPECT_EQ(ev[2].nums, (std::vector<long long>{1, 0, 0}));
}

TEST_F(Tasks, PictureTaskFailures) {
  // empty src: no request; stop before the task: no request either
  job->inflight = 2;
  job->_image_task("8", "");
  job->stop();
  // The picture can be had, and the address is already an original. The failure of pin 9 therefore
  // comes from the stop and not from a missing file.
  media.srv.set("http://i.pinimg.com/originals/s.jpg", media.image("S"));
  job->_image_task("9", "http://i.pinimg.com/originals/s.jpg");
  EXPECT_TRUE(media.srv.requests().empty());
  EXPECT_EQ(job->failed.load(), 2);
  EXPECT_EQ(job->inflight.load(), 0);
  EXPECT_EQ(rec->logs(), (std::vector<QString>{"✗ 8 — could not download", "✗ 9 — could not download"}));
  EXPECT_TRUE(files().empty());
}

TEST_F(Tasks, StopEndsThePictureUnderWayAndThePause) {
  // a picture server that never answers: the stop ends the GET, no other candidate is tried,
  // nothing is left, and the pin counts as failed like any picture the stop cut
  auto r = media.image("LATE");
  r.delay = 300;
  media.srv.set("http://i.pinimg.com/originals/l.jpg", r);
  job->inflight = 1;
  // The task blocks until its picture is done or cut, so it runs on a second thread while this one
  // sends the stop.
  std::thread t([&] { job->_image_task("10", "http://i.pinimg.com/originals/l.jpg"); });
  // Stopping before the request has arrived would test a task that never began, which is a
  // different case.
  ASSERT_TRUE(poll_until([&] { return media.srv.count("http://i.pinimg.com/originals/l.jpg") > 0; }, 10));
  job->stop();
  t.join();
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(media.srv.requests().size(), 1u);
  EXPECT_EQ(job->failed.load(), 1);
  EXPECT_EQ(rec->logs(), std::vector<QString>{"✗ 10 — could not download"});

  // a saved picture in its pause of one to two minutes: the stop ends the pause, the pin is ok
  auto paced = make_job(out.str(), 0, 60);
  media.srv.set("http://i.pinimg.com/originals/p.jpg", media.image("P"));
  paced->inflight = 1;
  std::thread t2([&] { paced->_image_task("11", "http://i.pinimg.com/originals/p.jpg"); });
  // images goes up when the picture is saved, before the pause begins, so it tells when the stop
  // can be sent. ok is checked after the join, once the task has returned.
  ASSERT_TRUE(poll_until([&] { return paced->images.load() == 1; }, 10));
  paced->stop();
  t2.join();
  EXPECT_EQ(files(), std::vector<std::string>{"11.jpg"});
  EXPECT_EQ(paced->ok.load(), 1);
}

// A full disk is played by a file-size limit, which Windows does not have.
#ifndef _WIN32
TEST_F(Tasks, FailedWriteLeavesNothingNamedByThePin) {
  media.srv.set("http://i.pinimg.com/originals/big.jpg", media.image(std::string(100000, 'b')));
  // Going over the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write returns an error instead, as it would on a full disk.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // The soft limit alone is lowered; the hard one stays, so the old value can be set again. 4096
  // bytes are far below the 100000 of the picture.
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and checked after the limit is lifted. The limit holds for the whole
  // process, and the test's own output may be going to a file.
  const bool saved = job->_fetch_image("11", "http://i.pinimg.com/originals/big.jpg");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(files().empty());
  EXPECT_FALSE(job->_exists("11"));
  EXPECT_EQ(job->images.load(), 0);
}
#endif

TEST_F(Tasks, TwoTasksForOnePinNeverMixTheirBytes) {
  const std::string a(300000, 'a'), b(200000, 'b');
  auto ra = media.image(a);
  // 300000 bytes at 2000000 a second take about 0.15 seconds, which leaves the other task time to
  // finish in between.
  ra.rate = 2000000;  // the long one trickles in while the other one lands
  media.srv.set("http://i.pinimg.com/originals/a.jpg", ra);
  media.srv.set("http://i.pinimg.com/originals/b.jpg", media.image(b));
  std::thread t1([&] { EXPECT_TRUE(job->_fetch_image("12", "http://i.pinimg.com/originals/a.jpg")); });
  std::thread t2([&] { EXPECT_TRUE(job->_fetch_image("12", "http://i.pinimg.com/originals/b.jpg")); });
  t1.join();
  t2.join();
  ASSERT_EQ(files(), std::vector<std::string>{"12.jpg"});
  const std::string got = read_file(out / "12.jpg");
  // Either picture may win, depending on which task finishes last. What counts is that the file is
  // one of them as a whole.
  EXPECT_TRUE(got == a || got == b) << got.size();
  // Both downloads succeeded and are counted, although they share one file name.
  EXPECT_EQ(job->images.load(), 2);
}

// Runs the video task through its ends. A failed download counts as failed, while a stop before
// the task counts as neither ok nor failed and logs nothing. In every case the pin leaves
// pending_video, inflight returns to 0, and the last events are progress and stats.
TEST_F(Tasks, VideoOutcomes) {
  const std::string V = "http://v1.pinimg.com/videos/mc/";
  testsupport::Reply mp4;
  mp4.generated = 1572864;  // 1.5 MiB
  mp4.content_type = "video/mp4";
  media.srv.set(V + "720p/a.mp4", mp4);
  testsupport::Reply html = media.status(200, "text/html");
  struct Case {
    const char* what;
    std::vector<std::string> urls;
    bool stop_first;
    std::vector<QString> logs;
    int ok, failed, videos;
    std::vector<std::string> files;
  } cases[] = {
      {"saved", {V + "720p/a.mp4"}, false,
       {"🎬 Video 20: downloading (MP4 720p)…", "✓ Video 20 saved (1.5 MB)"}, 1, 0, 1, {"20.mp4"}},
      {"empty list", {}, false, {"✗ Video 20: no video stream found on that pin"}, 0, 1, 0, {}},
      {"no MP4 or HLS", {V + "a.webm"}, false, {"✗ Video 20: download failed — no video url"}, 0, 1, 0, {}},
      {"missing file", {V + "gone.mp4"}, false, {"🎬 Video 20: downloading (MP4 ?)…"}, 0, 1, 0, {}},
      {"stop before the task", {V + "720p/a.mp4"}, true, {}, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(out.path())) fs::remove_all(e.path());
    job = make_job(out.str());
    rec = std::make_unique<Recorder>(*job);
    job->inflight = 1;
    {
      // pending_video is shared with the job's other threads, so it is changed under the job's
      // lock.
      std::lock_guard g(job->lock);
      job->pending_video.insert("20");
    }
    if (c.stop_first) job->stop();
    job->_video_task("20", c.urls);
    auto logs = rec->logs();
    if (std::string(c.what) == "missing file") {
      // The text behind the dash comes from the failed download and is not fixed here. The test
      // compares the beginning and checks that the rest is cut to 140 characters at most.
      ASSERT_EQ(logs.size(), 2u);
      EXPECT_EQ(logs[0], c.logs[0]);
      EXPECT_TRUE(logs[1].startsWith("✗ Video 20: download failed — ")) << logs[1].toStdString();
      EXPECT_LE(logs[1].size(), QString("✗ Video 20: download failed — ").size() + 140);
    } else {
      EXPECT_EQ(logs, c.logs);
    }
    EXPECT_EQ(job->ok.load(), c.ok);
    EXPECT_EQ(job->failed.load(), c.failed);
    EXPECT_EQ(job->videos.load(), c.videos);
    EXPECT_EQ(job->inflight.load(), 0);
    EXPECT_TRUE(job->pending_video.empty());
    EXPECT_EQ(files(), c.files);
    auto ev = rec->events();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[ev.size() - 2].name, "progress");
    EXPECT_EQ(ev.back().name, "stats");
  }
}

// The window writes NET for its next job while this job's downloads still run: each download
// keeps to the proxy setting of the job it belongs to.
TEST_F(Tasks, DownloadsKeepTheProxyOfTheirJob) {
  testsupport::Reply mp4;
  mp4.generated = 600000;
  mp4.content_type = "video/mp4";
  media.srv.set("http://v1.pinimg.com/videos/k/720p/k.mp4", mp4);
  media.srv.set("http://i.pinimg.com/originals/k.jpg", media.image("K"));
  job = make_job(out.str());  // takes the media proxy
  rec = std::make_unique<Recorder>(*job);
  // the window's next job: a proxy where nothing listens (never a direct line: nothing may
  // leave the machine when the download takes the wrong setting)
  video_dl::NET.custom = "127.0.0.1:1";
  job->inflight = 2;
  job->_image_task("30", "http://i.pinimg.com/236x/k.jpg");
  job->_video_task("31", {"http://v1.pinimg.com/videos/k/720p/k.mp4"});
  EXPECT_EQ(files(), (std::vector<std::string>{"30.jpg", "31.mp4"}));
  EXPECT_EQ(job->ok.load(), 2);
}

TEST_F(Tasks, VideoStoppedWhileDownloadingCountsNeither) {
  testsupport::Reply slow;
  slow.generated = 4 * 1048576;
  slow.content_type = "video/mp4";
  // 4 MiB at 1000000 bytes a second take about four seconds, long enough for the stop to fall
  // within the download.
  slow.rate = 1000000;
  media.srv.set("http://v1.pinimg.com/videos/s/720p/s.mp4", slow);
  job->inflight = 1;
  std::thread t([&] { job->_video_task("21", {"http://v1.pinimg.com/videos/s/720p/s.mp4"}); });
  // The first event is the line that announces the download, so the task is past its own check for
  // a stop when the stop comes.
  ASSERT_TRUE(rec->wait_for([](auto& ev) { return !ev.empty(); }, 10));  // the download started
  job->stop();
  t.join();
  EXPECT_EQ(rec->logs(), std::vector<QString>{"🎬 Video 21: downloading (MP4 720p)…"});
  EXPECT_EQ(job->ok.load(), 0);
  // Unlike a picture cut by a stop, which counts as failed, a video cut by a stop is left out of
  // both counts.
  EXPECT_EQ(job->failed.load(), 0);
  EXPECT_EQ(job->inflight.load(), 0);
  EXPECT_FALSE(job->_exists("21"));
}

TEST_F(Tasks, HlsVideo) {
  TempDir hls;
  if (!make_hls(hls.path())) GTEST_SKIP() << "ffmpeg could not make the stream";
  media.srv.serve_dir("/hls/", hls.path());
  job->inflight = 1;
  job->_video_task("22", {"http://v1.pinimg.com/hls/master.m3u8"});
  auto logs = rec->logs();
  // The last line is shown when the count is wrong, since it holds the reason for a failure;
  // back() on an empty list is avoided.
  ASSERT_EQ(logs.size(), 2u) << (logs.empty() ? "" : logs.back().toStdString());
  EXPECT_EQ(logs[0], "🎬 Video 22: downloading (HLS 144p)…");
  EXPECT_TRUE(logs[1].startsWith("✓ Video 22 saved (")) << logs[1].toStdString();
  EXPECT_EQ(job->videos.load(), 1);
  // Asks by pin id, whatever ending the saved file has.
  EXPECT_TRUE(job->_exists("22"));
}
