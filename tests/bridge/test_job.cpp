// Whole jobs: a fake Chrome on PATH hands over port and token, the test plays the extension
// over HTTP, a local media server stands in for the media hosts through the job's proxy.
#include "media_fixture.h"

#include "bridge/json_text.h"
#include "browsers/browsers.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace bridge_test;
using json = nlohmann::ordered_json;

namespace {

// Routes on the media server are registered under these full addresses. The job reaches that
// server through its proxy setting, so the pictures and videos of these tests come from the local
// server and not from the real hosts.
const std::string I = "http://i.pinimg.com";
const std::string V = "http://v1.pinimg.com";

// The extension's side of the bridge for one job.
struct Ext {
  int port = 0;
  std::string token;
  // A status other than 200 is recorded as a non-fatal failure with the raw reply, and a null json
  // comes back. An error body is therefore not parsed, and a caller that compares the reply sees a
  // mismatch instead of an exception.
  json get(const std::string& path) {
    auto r = raw_request(port, bridge_request("GET", path, port, token));
    EXPECT_EQ(r.status, 200) << path << "\n" << r.raw << r.failure;
    return r.status == 200 ? json::parse(r.body) : json();
  }
  // Works like get, with the body sent as JSON text. The reply is returned because it can carry
  // the "stop" flag, by which the job tells the extension to end its collection.
  json post(const std::string& path, const json& body) {
    auto r = raw_request(port, bridge_request("POST", path, port, token, body.dump()));
    EXPECT_EQ(r.status, 200) << path << "\n" << r.raw << r.failure;
    return r.status == 200 ? json::parse(r.body) : json();
  }
};

// Fixture for tests that run a job from start to done. A job and a recorder made in a test body
// are destroyed before these members, so the media server, the output folder and the fake Chrome
// outlive the job's downloads.
class Job : public ::testing::Test {
 protected:
  // Starts the job and, when a launch comes, returns the extension's side of it.
  std::optional<Ext> launch(bridge::ExtWorker& w) {
    w.start();
    auto args = chrome.wait_args(20);
    // An empty list means that no launch was seen in time. GoogleTest's fatal assertions need a
    // function that returns void, so the failure goes back as nullopt and the test asserts on it.
    if (args.empty()) return std::nullopt;
    // Kept before the fragment is read, so that a test can still look at the whole command line.
    launch_args = args;
    auto f = FakeChrome::fragment(args);
    if (!f) return std::nullopt;
    return Ext{f->first, f->second};
  }
  void finish(bridge::ExtWorker& w, Recorder& rec) {
    ASSERT_TRUE(rec.wait_done(60)) << "the job did not end";
    // The done event alone does not show that the worker has ended, so its own end is awaited
    // next. Both waits are bounded, which turns a hang into a failed test.
    ASSERT_TRUE(w.wait(30000));
  }
  int count(const std::vector<QString>& logs, const QString& line) {
    // Whole lines are compared: "✓ 101" is not counted in a line "✓ 1010".
    return static_cast<int>(std::count(logs.begin(), logs.end(), line));
  }

  FakeChrome chrome;
  MediaProxy media;
  TempDir out;
  std::vector<std::string> launch_args;
};

// The order rules every job keeps: progress always right before stats, human "" then done last.
void expect_signal_order(const std::vector<Recorder::Event>& ev) {
  // The checks below read the last two events; with fewer than two, size() - 2 would wrap around,
  // so the function returns here.
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev.back().name, "done");
  EXPECT_EQ(ev[ev.size() - 2].name, "human");
  EXPECT_EQ(ev[ev.size() - 2].text, "");
  // The pair is checked from both sides. A run of progress, stats, stats passes the check on
  // progress and fails the one on the second stats, whose predecessor is not a progress.
  for (std::size_t i = 0; i < ev.size(); ++i) {
    if (ev[i].name == "progress") {
      ASSERT_LT(i + 1, ev.size());
      EXPECT_EQ(ev[i + 1].name, "stats") << i;
    }
    if (ev[i].name == "stats") {
      EXPECT_EQ(ev[i - 1].name, "progress") << i;
    }
  }
  // Together with the check on the last event, a count of one rules out an earlier done.
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.name == "done"; }), 1);
}

}  // namespace

// Nine pins are posted and eight accepted. With the HLS stream, 101, 102, 103, 201, 202 and 203
// are saved, 500 is skipped and 104 fails: 6 + 1 + 1 = 8. Without the stream 203 moves to the
// failures: 5 + 1 + 2 = 8.
TEST_F(Job, WholeJob) {
  // pictures: an original, a pin whose original is only a .png, a pin with no original at all
  media.srv.set(I + "/originals/aa/one.jpg", media.image("ONE"));
  // Pin 102 is posted as two.jpg. No route exists for /originals/bb/two.jpg, so the job goes on to
  // two.png and the saved file takes its ending from there: 102.png.
  media.srv.set(I + "/originals/bb/two.png", media.image("TWO", "image/png"));
  // There is no route under /originals for this picture, so the posted /236x address is what
  // finally answers.
  media.srv.set(I + "/236x/cc/three.jpg", media.image("THREE"));
  // videos: an MP4 sent with the pin, an MP4 and an HLS stream sent later through /video
  testsupport::Reply mp4;
  mp4.generated = 600000;
  mp4.content_type = "video/mp4";
  media.srv.set(V + "/videos/720p/v1.mp4", mp4);
  media.srv.set(V + "/videos/480p/v2.mp4", mp4);
  TempDir hls;
  // The stream may not be available on a machine. The test then still runs, with 203 expected
  // among the failures instead of the saved videos.
  const bool have_hls = make_hls(hls.path());
  if (have_hls) media.srv.serve_dir("/hls/", hls.path());
  // A file named by the pin's id makes the job skip pin 500. Its text is compared at the end to
  // show that the job did not write over it.
  write_file(out / "500.jpg", "saved before");

  auto job = make_job(out.str());
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  EXPECT_EQ(launch_args.size(), 2u);
  EXPECT_EQ(launch_args[0], "--profile-directory=Profile 1");
  // The port and a token of 32 hex digits travel in the fragment, the part after "#" that a
  // browser does not send to the web server. The extension's side reads both from there.
  EXPECT_TRUE(QRegularExpression("^https://www\\.pinterest\\.com/u/board/#olvenstra=\\d+:[0-9a-f]{32}$")
                  .match(QString::fromStdString(launch_args[1])).hasMatch())
      << launch_args[1];
  EXPECT_EQ(ext->port, job->port.load());
  EXPECT_EQ(ext->token, job->token);

  // With ordered_json the order of the keys is part of the comparison, so this pins the layout of
  // the reply as well as its values.
  EXPECT_EQ(ext->get("/job"), (json{{"content", "both"}, {"limit", 0}, {"delay", 0}, {"mode", "show"}}));
  // This state has to come out as the human event "bg", which is looked for among the events at
  // the end.
  EXPECT_EQ(ext->post("/progress", {{"state", "bg_started"}}), (json{{"stop", false}}));
  // Ids are taken as strings or as numbers, hence "101" beside 102. "bad" is not accepted and
  // appears in no count, neither as skipped nor as failed.
  ext->post("/items", {{"pins", {{{"id", "101"}, {"src", I + "/236x/aa/one.jpg?x=1"}},
                                 {{"id", 102}, {"src", I + "/474x/bb/two.jpg"}},
                                 {{"id", "bad"}, {"src", I + "/236x/aa/one.jpg"}},
                                 {{"id", "500"}, {"src", I + "/236x/aa/one.jpg"}}}}});
  // 201 brings its address along and can be downloaded at once. 202 and 203 have none, so they
  // wait until /video names theirs.
  ext->post("/items", {{"pins", {{{"id", "103"}, {"src", I + "/236x/cc/three.jpg"}},
                                 {{"id", "201"}, {"video", true}, {"urls", {V + "/videos/720p/v1.mp4"}}},
                                 {{"id", "202"}, {"video", true}},
                                 {{"id", "203"}, {"video", true}}}}});
  EXPECT_EQ(ext->get("/status"), (json{{"stop", false}}));
  // The second address has pinimg.com merely in its query and points at a local file. The checks
  // below expect 202 to come from the MP4, with its 600000 bytes.
  ext->post("/video", {{"id", "202"}, {"urls", {V + "/videos/480p/v2.mp4", "file:///etc/hostname?pinimg.com"}}});
  // A single string in json braces becomes a list of one address. The empty list is the answer for
  // a pin without a stream, and it makes 203 fail.
  ext->post("/video", {{"id", "203"}, {"urls", have_hls ? json{V + "/hls/master.m3u8"} : json::array()}});
  ext->post("/items", {{"pins", {{{"id", "104"}, {"src", I + "/236x/none/four.jpg"}}}}});
  // The end of the collection does not end the job while accepted pins are still being worked on:
  // the summary below must hold the outcome of 104, posted just before.
  EXPECT_EQ(ext->post("/progress", {{"state", "done"}}), (json{{"stop", false}}));
  finish(*job, rec);

  auto s = rec.summary();
  ASSERT_TRUE(s);
  const int vids = have_hls ? 3 : 2;
  EXPECT_EQ(s->ok, 3 + vids);
  EXPECT_EQ(s->skipped, 1);
  // 104 has no route at any of its candidate addresses. 203 joins it when there was no stream to
  // serve.
  EXPECT_EQ(s->failed, 1 + (have_hls ? 0 : 1));
  EXPECT_FALSE(s->stopped);
  EXPECT_FALSE(s->no_ext);
  EXPECT_FALSE(s->login_needed);
  EXPECT_EQ(s->images, 3);
  EXPECT_EQ(s->videos, vids);
  EXPECT_EQ(read_file(out / "101.jpg"), "ONE");
  EXPECT_EQ(read_file(out / "102.png"), "TWO");
  EXPECT_EQ(read_file(out / "103.jpg"), "THREE");
  EXPECT_EQ(read_file(out / "500.jpg"), "saved before");
  EXPECT_EQ(fs::file_size(out / "201.mp4"), 600000u);
  EXPECT_EQ(fs::file_size(out / "202.mp4"), 600000u);
  if (have_hls) {
    EXPECT_TRUE(job->_exists("203"));
  }
  EXPECT_FALSE(job->_exists("104"));
  // The summary's bytes cover what this job saved, so the file that was there before stays out of
  // the sum.
  std::int64_t total = 0;
  for (const auto& e : fs::directory_iterator(out.path()))
    if (e.path().filename() != "500.jpg") total += static_cast<std::int64_t>(e.file_size());
  EXPECT_EQ(s->bytes, total);
  // Names that begin with a dot are taken as temporary files; once the job has ended, none may be
  // left in the folder.
  for (const auto& e : fs::directory_iterator(out.path()))
    EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left: " << e.path();
  EXPECT_EQ(s->items().size(), 9);
  // The text is compared character by character, with a space after colons and commas, which a
  // plain dump() of the JSON library leaves out. The summary's error and start_failure, read as
  // members in other tests, are not part of it.
  EXPECT_EQ(bridge::to_json_text(s->to_json()),
            "{\"ok\": " + std::to_string(s->ok) + ", \"skipped\": 1, \"failed\": " + std::to_string(s->failed) +
                ", \"stopped\": false, \"no_ext\": false, \"login_needed\": false, \"images\": 3, \"videos\": " +
                std::to_string(s->videos) + ", \"bytes\": " + std::to_string(s->bytes) + "}");

  auto logs = rec.logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_EQ(logs[0], "Opening the browser…");
  EXPECT_EQ(logs[1], "Connected to the Chrome tab.");
  // Downloads run side by side, so beyond the first two lines the order is not fixed. The lines
  // are counted instead of being looked up by position.
  EXPECT_EQ(count(logs, "✓ 101"), 1);
  EXPECT_EQ(count(logs, "✗ 104 — could not download"), 1);
  EXPECT_EQ(count(logs, "🎬 Video pin 202: looking for the video…"), 1);
  EXPECT_EQ(count(logs, "🎬 Video 201: downloading (MP4 720p)…"), 1);
  // The size is given in units of 1048576 bytes: 600000 / 1048576 is about 0.57, shown as 0.6.
  EXPECT_EQ(count(logs, "✓ Video 201 saved (0.6 MB)"), 1);
  EXPECT_EQ(count(logs, "🎬 Video 202: downloading (MP4 480p)…"), 1);
  auto ev = rec.events();
  expect_signal_order(ev);
  EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.name == "human" && e.text == "bg"; }));
  // the last progress before done: every accepted pin, no limit
  for (auto it = ev.rbegin(); it != ev.rend(); ++it)
    if (it->name == "progress") {
      // Nine pins were posted and "bad" was dropped, which leaves 8; the 0 is the limit, meaning
      // none. The search runs from the back because earlier progress events carry smaller numbers
      // of pins.
      EXPECT_EQ(it->nums, (std::vector<long long>{8, 0}));
      break;
    }
}

// Three pins meet a limit of two. The two accepted ones are still downloaded before the job ends,
// and the third leaves no file although the server has its picture.
TEST_F(Job, EndsAtTheLimitOnceIdle) {
  for (int i = 1; i <= 3; ++i) media.srv.set(I + "/originals/p" + std::to_string(i) + ".jpg", media.image("P"));
  auto job = make_job(out.str(), 2);
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  ext->get("/job");
  json pins = json::array();
  for (int i = 1; i <= 3; ++i) pins.push_back({{"id", i}, {"src", I + "/236x/p" + std::to_string(i) + ".jpg"}});
  // The reply to the post that reaches the limit already carries stop, so the extension need not
  // ask again before it ends its collection.
  EXPECT_EQ(ext->post("/items", {{"pins", pins}}), (json{{"stop", true}}));
  finish(*job, rec);
  auto s = rec.summary();
  EXPECT_EQ(s->ok, 2);
  // Reaching the limit is a regular end; stopped is kept for a stop or a login wall.
  EXPECT_FALSE(s->stopped);
  auto logs = rec.logs();
  EXPECT_EQ(logs.back(), "The number you asked for was reached — finishing.");
  EXPECT_FALSE(job->_exists("3"));
  expect_signal_order(rec.events());
}

TEST_F(Job, DoneAndLimitAtOneTickEndsAsDone) {
  // The pin's file exists already, so pin 1 is skipped without a download. A skipped pin counts
  // toward the limit of 1 as well, which is how the limit is reached here.
  write_file(out / "1.jpg", "x");
  auto job = make_job(out.str(), 1);
  // Timings are set between making the job and starting it, so that the worker finds them in place
  // from its first tick.
  job->timing.tick = 0.3;
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  // before the job counts as connected, so that the first tick after it sees both ends
  ext->post("/items", {{"pins", {{{"id", 1}, {"src", I + "/x.jpg"}}}}});
  ext->post("/progress", {{"state", "done"}});
  // Asking for /job is what makes the job count as connected. It has to come last here; sent
  // first, a tick could fall between the two posts and see one end without the other.
  ext->get("/job");
  finish(*job, rec);
  auto logs = rec.logs();
  // The whole log is compared because the point is a missing line: had the limit won, the line
  // about the number reached would follow.
  EXPECT_EQ(logs, (std::vector<QString>{"Opening the browser…", "Connected to the Chrome tab."}));
  EXPECT_EQ(rec.summary()->skipped, 1);
}

// Plays one way to end a job per case and compares the complete log and the summary's flags. No
// pins are posted, so the counts of saved, skipped and failed pins stay at zero.
TEST_F(Job, EndsOfAJobWithoutDownloads) {
  struct Case {
    const char* what;
    // Runs once the browser has been launched, with the port and token already known. It gets the
    // worker too, for the cases in which the window stops the job.
    std::function<void(bridge::ExtWorker&, Ext&)> play;
    std::vector<QString> job_lines;  // log lines after "Opening the browser…"
    bool stopped, no_ext, login;
  } cases[] = {
      {"no extension", [](bridge::ExtWorker&, Ext&) {},
       {"No answer from the browser — the helper extension is probably not installed in this profile."},
       false, true, false},
      {"other endpoints do not connect",
       [](bridge::ExtWorker&, Ext& e) {
         // Both requests carry the right token and are answered with 200, yet the job ends as if
         // no helper had come. Traffic alone does not connect it; the request for /job does.
         e.get("/status");
         e.post("/items", json::object());
       },
       {"No answer from the browser — the helper extension is probably not installed in this profile."},
       false, true, false},
      {"stop before the extension connects", [](bridge::ExtWorker& w, Ext&) { w.stop(); }, {}, true, false, false},
      {"silence", [](bridge::ExtWorker&, Ext& e) { e.get("/job"); },
       {"Connected to the Chrome tab.", "The Chrome tab stopped responding — finished."}, false, false, false},
      {"login wall",
       [](bridge::ExtWorker&, Ext& e) {
         e.get("/job");
         // The job ends itself on a login wall, without a call of stop(). The summary then has
         // both stopped and login_needed set.
         EXPECT_EQ(e.post("/progress", {{"state", "login"}}), (json{{"stop", true}}));
       },
       {"Connected to the Chrome tab."}, true, false, true},
      {"collection done", [](bridge::ExtWorker&, Ext& e) {
         e.get("/job");
         e.post("/progress", {{"state", "done"}});
       },
       {"Connected to the Chrome tab."}, false, false, false},
      {"stop twice", [](bridge::ExtWorker& w, Ext& e) {
         e.get("/job");
         w.stop();
         // The second call must change nothing: the log gets no further line, and the order check
         // below allows a single done.
         w.stop();
       },
       {"Connected to the Chrome tab."}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeChrome fresh;  // a launch file of its own for each job
    auto job = make_job(out.str());
    // The short value belongs to the one case that is about silence. In the others 120 lies beyond
    // the 60 that finish waits, so silence cannot be what ended them.
    job->timing.silence = std::string(c.what) == "silence" ? 0.3 : 120;
    Recorder rec(*job);
    job->start();
    auto args = fresh.wait_args(20);
    auto f = FakeChrome::fragment(args);
    ASSERT_TRUE(f);
    Ext ext{f->first, f->second};
    c.play(*job, ext);
    finish(*job, rec);
    // The launch line is common to the cases, so the table leaves it out and it is put in front
    // here.
    std::vector<QString> expect{"Opening the browser…"};
    expect.insert(expect.end(), c.job_lines.begin(), c.job_lines.end());
    EXPECT_EQ(rec.logs(), expect);
    auto s = rec.summary();
    EXPECT_EQ(s->stopped, c.stopped);
    EXPECT_EQ(s->no_ext, c.no_ext);
    EXPECT_EQ(s->login_needed, c.login);
    EXPECT_FALSE(s->error) << "an end of the job, not a failure";
    EXPECT_EQ(s->ok + s->skipped + s->failed, 0);
    expect_signal_order(rec.events());
    // the server is gone once the job has ended
    EXPECT_FALSE(raw_request(ext.port, bridge_request("GET", "/status", ext.port, ext.token)).answered);
  }
}

TEST_F(Job, BrowserMissing) {
  // Has to be in place before the job starts, because the search for a browser is part of the
  // start.
  NoChrome none;
  auto job = make_job(out.str());
  Recorder rec(*job);
  job->start();
  finish(*job, rec);
  EXPECT_EQ(rec.logs(), (std::vector<QString>{"Opening the browser…", "Could not find Chrome / Edge on this computer."}));
  auto s = rec.summary();
  EXPECT_FALSE(s->stopped);
  // A missing browser and a missing helper are told apart: this end sets error, while no_ext is
  // kept for a browser that was launched and never answered.
  EXPECT_FALSE(s->no_ext);
  EXPECT_TRUE(s->error) << "the job could not start";
  EXPECT_EQ(s->ok + s->failed + s->skipped + s->images + s->videos, 0);
  expect_signal_order(rec.events());
}

TEST_F(Job, OutputFolderCannotBeCreated) {
  // A plain file stands where the path needs a folder, so nothing can be created below it. The two
  // long names make the path alone longer than 200 characters, which gives the cut of the message
  // something to do.
  write_file(out / "file", "x");
  const std::string deep = (out / "file" / std::string(150, 'd') / std::string(150, 'e')).string();
  auto job = make_job(deep);
  Recorder rec(*job);
  job->start();
  finish(*job, rec);
  auto logs = rec.logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0].startsWith("Error: ")) << logs[0].toStdString();
  // "Error: " has 7 characters and is not part of the 200.
  EXPECT_EQ(logs[0].size(), 7 + 200) << "the failure's message is cut to 200 characters";
  // The folder comes first: when it cannot be made, the log holds no "Opening the browser…" and no
  // launch may follow.
  EXPECT_TRUE(chrome.wait_args(0.2).empty()) << "no browser without a folder";
  ASSERT_TRUE(rec.summary());
  EXPECT_TRUE(rec.summary()->error) << "the job could not start";
  expect_signal_order(rec.events());
}

// When the helper never asks for the job, the job asks the window's check whether the helper is
// active in the profile all the same: then the page is what did not load, and the line says so.
TEST_F(Job, NoAnswerFromAnActiveHelperBlamesThePage) {
  const QString missing = "No answer from the browser — the helper extension is probably not installed in this profile.";
  const QString no_page = english()("log_no_page");
  struct Case {
    const char* what;
    // An empty function stands for a job that was given no check. A check that throws must count
    // as "not active": the job still ends with the ordinary line and without error.
    std::function<bool()> check;
    QString line;
  } cases[] = {
      {"no check", nullptr, missing},
      {"not active", [] { return false; }, missing},
      {"active", [] { return true; }, no_page},
      {"the check fails", []() -> bool { throw std::runtime_error("unreadable profile"); }, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeChrome fresh;
    auto job = make_job(out.str());
    // Set before the start, since the worker may call it as soon as the wait for the helper is
    // over.
    job->helper_active = c.check;
    Recorder rec(*job);
    job->start();
    ASSERT_FALSE(fresh.wait_args(20).empty());
    finish(*job, rec);
    EXPECT_EQ(rec.logs(), (std::vector<QString>{"Opening the browser…", c.line}));
    ASSERT_TRUE(rec.summary());
    EXPECT_TRUE(rec.summary()->no_ext);
    EXPECT_FALSE(rec.summary()->error);
  }
}

TEST_F(Job, WaitingVideoPinKeepsTheJobUntilStop) {
  auto job = make_job(out.str());
  // Far shorter than the wait below, so the silence limit has passed several times over while the
  // job is expected to go on.
  job->timing.silence = 0.2;
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  ext->get("/job");
  ext->post("/items", {{"pins", {{{"id", "9"}, {"video", true}}}}});
  ext->post("/progress", {{"state", "done"}});
  // neither the collection's end nor the silence takes a job with a pin waiting for its URLs
  EXPECT_FALSE(rec.wait_done(1.0));
  job->stop();
  finish(*job, rec);
  auto s = rec.summary();
  EXPECT_TRUE(s->stopped);
  // Nothing may follow this line: neither the one about a tab that stopped responding nor a
  // failure for pin 9.
  EXPECT_EQ(rec.logs().back(), "🎬 Video pin 9: looking for the video…");
}

TEST_F(Job, StopDropsQueuedDownloads) {
  testsupport::Reply slow = media.image(std::string(100000, 's'));
  // 100000 bytes at 50000 a second keep a download busy long enough for the stop to arrive in the
  // middle of it.
  slow.rate = 50000;  // two seconds a picture
  for (int i = 1; i <= 9; ++i) media.srv.set(I + "/originals/s" + std::to_string(i) + ".jpg", slow);
  auto job = make_job(out.str());
  job->timing.stop_pause = 1.0;
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  ext->get("/job");
  json pins = json::array();
  for (int i = 1; i <= 9; ++i) pins.push_back({{"id", i}, {"src", I + "/236x/s" + std::to_string(i) + ".jpg"}});
  ext->post("/items", {{"pins", pins}});
  // The stop has to wait for the third request. Sent earlier, it could leave fewer than three
  // downloads running, and the exact count at the end would depend on timing.
  ASSERT_TRUE(poll_until([&] { return media.srv.requests().size() >= 3; }, 10));
  job->stop();
  finish(*job, rec);
  job.reset();  // waits for the downloads that were running
  EXPECT_TRUE(rec.summary()->stopped);
  // the three running pictures were cut and left nothing; the six queued ones never started
  EXPECT_TRUE(fs::is_empty(out.path()));
  // Counted after the job is destroyed, so a queued download that started late would show up as a
  // fourth request.
  EXPECT_EQ(media.srv.requests().size(), 3u);
}

TEST_F(Job, DestroyingAStoppedJobBehindSilentServersReturnsAtOnce) {
  testsupport::Reply silent = media.image("never");
  silent.delay = 300;  // longer than every time-out
  for (int i = 1; i <= 3; ++i) media.srv.set(I + "/originals/q" + std::to_string(i) + ".jpg", silent);
  auto job = make_job(out.str());
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  ext->get("/job");
  json pins = json::array();
  for (int i = 1; i <= 3; ++i) pins.push_back({{"id", i}, {"src", I + "/236x/q" + std::to_string(i) + ".jpg"}});
  ext->post("/items", {{"pins", pins}});
  ASSERT_TRUE(poll_until([&] { return media.srv.requests().size() >= 3; }, 10));
  job->stop();
  finish(*job, rec);
  // the window may drop the job once done came; that must not wait for the silent servers
  std::atomic<bool> gone{false};
  // The job is destroyed on a thread of its own so that the test can put a time limit on it. Until
  // the join, this thread leaves the job alone.
  std::thread drop([&] {
    job.reset();
    gone = true;
  });
  if (!poll_until([&] { return gone.load(); }, 10)) {
    ADD_FAILURE() << "destroying the job still waits 10 s after its done";
    // Stopping the server ends the open connections, so that a destruction still waiting for them
    // can return and the join below does not hang the test run.
    media.srv.stop();
  }
  drop.join();
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(media.srv.requests().size(), 3u);
}

TEST_F(Job, DestroyingARunningJobStopsAndWaits) {
  auto job = make_job(out.str());
  Recorder rec(*job);
  auto ext = launch(*job);
  ASSERT_TRUE(ext);
  ext->get("/job");
  // No stop and no finish come first: the destructor itself has to stop the worker and wait for
  // it.
  job.reset();  // must neither abort nor hang
  // The summary is read when the job is already gone, so it must have been delivered before reset
  // returned.
  EXPECT_TRUE(rec.summary().has_value());
  EXPECT_TRUE(rec.summary()->stopped);
}

TEST_F(Job, CommandLineTool) {
  const QString tool = QString::fromStdString(BOARDLIFT_JOB_TOOL);
  QProcess p;
  // The tool is a separate process and does not share this one's proxy setting, so the media
  // server is handed over on the command line. The fake Chrome is found through the inherited
  // environment.
  p.start(tool, {"--link", "https://pinterest.com/u/b/", "--folder", QString::fromStdString(out.str()),
                 "--proxy-mode", "custom", "--proxy", QString::fromStdString(media.srv.authority()),
                 "--profile", "Profile 2", "--limit", "5", "--mode", "background", "--ext-wait", "20"});
  ASSERT_TRUE(p.waitForStarted(10000));
  // May be set after the tool has started, since nothing asks for the picture before its pin is
  // posted below.
  media.srv.set(I + "/originals/t.jpg", media.image("T"));
  auto args = chrome.wait_args(20);
  auto f = FakeChrome::fragment(args);
  ASSERT_TRUE(f);
  EXPECT_EQ(args[0], "--profile-directory=Profile 2");
  Ext ext{f->first, f->second};
  EXPECT_EQ(ext.get("/job"), (json{{"content", "both"}, {"limit", 5}, {"delay", 0}, {"mode", "background"}}));
  ext.post("/items", {{"pins", {{{"id", 1}, {"src", I + "/236x/t.jpg"}}}}});
  ext.post("/progress", {{"state", "done"}});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0);
  // The tool prints one JSON object a line. Skipping empty parts drops the piece behind the last
  // line break, which would not parse.
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  std::vector<json> parsed;
  for (const auto& l : lines) parsed.push_back(json::parse(l.toStdString()));
  EXPECT_EQ(parsed.front(), (json{{"signal", "log"}, {"text", "Opening the browser…"}}));
  EXPECT_EQ(parsed.back()["signal"], "done");
  // The single byte is the picture's whole content, "T".
  EXPECT_EQ(parsed.back()["summary"],
            (json{{"ok", 1}, {"skipped", 0}, {"failed", 0}, {"stopped", false}, {"no_ext", false},
                  {"login_needed", false}, {"images", 1}, {"videos", 0}, {"bytes", 1}}));
  EXPECT_EQ(read_file(out / "1.jpg"), "T");
}

#ifndef _WIN32
// A Chrome whose process ends at once on a failure never opens the page: the job says that it
// could not start, with the line it printed, and ends at once as a failure of its own (no wait
// for a helper that cannot come).
TEST_F(Job, AChromeThatEndsAtOnceEndsTheJobWithWhatItSaid) {
  TempDir bin;
  // The printed line has a bracketed log prefix in front of the message. The expected log line and
  // start_failure hold the message without it.
  testsupport::write_script(bin / "google-chrome-stable",
                            "echo '[7:7:0101/000000.1:ERROR:ozone_platform_x11.cc(240)] Missing X server or "
                            "$DISPLAY' >&2\nexit 1\n");
  const char* path = std::getenv("PATH");
  // The new folder goes in front, so this script is found before the fixture's fake Chrome. PATH
  // may be unset, and getenv then gives null, so the system folders take its place.
  testsupport::ScopedEnv env("PATH", bin.str() + ":" + (path ? path : "/usr/bin:/bin"));
  // The browser search must take in the changed PATH before the job starts, or it would go by the
  // earlier one.
  browsers::reload_environment();
  auto job = make_job(out.str());
  // A long wait for the helper, so that an end by way of it would be told apart: that one sets
  // no_ext, which must stay false here.
  job->timing.ext_wait = 30;
  Recorder rec(*job);
  job->start();
  finish(*job, rec);
  browsers::reload_environment();
  EXPECT_EQ(rec.logs(), (std::vector<QString>{"Opening the browser…",
                                              "✗ Chrome could not start: Missing X server or $DISPLAY"}));
  const auto s = rec.summary();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->error);
  EXPECT_FALSE(s->no_ext);
  EXPECT_FALSE(s->stopped);
  EXPECT_EQ(s->start_failure, "Missing X server or $DISPLAY");
  expect_signal_order(rec.events());
}

// The command-line tool with Chromium as users start it, run as root (as this machine runs
// the tests): Chromium refuses to start without a sandbox flag, which Boardlift does not add, and
// the job says so at once instead of waiting for the helper.
TEST_F(Job, CommandLineToolWithAChromiumThatCannotStart) {
  if (::getuid() != 0) GTEST_SKIP() << "not root: Chromium starts";
  // Another installed browser could be picked in place of Chromium, and the failure this test
  // expects would not come.
  if (!fs::exists("/usr/bin/chromium") || fs::exists("/usr/bin/google-chrome-stable") ||
      fs::exists("/usr/bin/google-chrome"))
    GTEST_SKIP() << "no Debian Chromium as the only browser";
  TempDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The fixture's fake Chrome stands on this process's PATH. The child gets a PATH without it, and
  // thus the real Chromium.
  env.insert("PATH", "/usr/bin:/bin");
  // Home and configuration folders point into a temporary folder, which keeps the user's own
  // browser profile out of the test. The settings apply to the child process alone.
  env.insert("HOME", QString::fromStdString(home.str()));
  env.insert("CHROME_CONFIG_HOME", QString::fromStdString((home / "config").string()));
  env.remove("XDG_CONFIG_HOME");
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(BOARDLIFT_JOB_TOOL),
          {"--link", "https://pinterest.com/u/b/", "--folder", QString::fromStdString(out.str()), "--ext-wait", "30"});
  ASSERT_TRUE(p.waitForStarted(10000));
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  std::vector<json> lines;
  for (const QString& l : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    lines.push_back(json::parse(l.toStdString()));
  ASSERT_EQ(lines.size(), 4u) << err.toStdString();  // launch, could not start, human "", done
  EXPECT_EQ(lines[0], (json{{"signal", "log"}, {"text", "Opening the browser…"}}));
  const std::string said = lines[1].value("text", "");
  // rfind with position 0 can match at the very start only, so a result of 0 means that the line
  // begins with this text.
  EXPECT_EQ(said.rfind("✗ Chrome could not start: ", 0), 0u) << said;
  EXPECT_NE(said.find("--no-sandbox"), std::string::npos) << said;
  // Chromium may print several lines; the job's message has to fit on one.
  EXPECT_EQ(said.find('\n'), std::string::npos);
  EXPECT_EQ(lines[3]["signal"], "done");
  EXPECT_EQ(lines[3]["summary"]["no_ext"], false);
  EXPECT_EQ(lines[3]["summary"]["ok"], 0);
  // what Chromium printed still reached the tool's standard error
  EXPECT_TRUE(err.contains("--no-sandbox")) << err.toStdString();
}
#endif
