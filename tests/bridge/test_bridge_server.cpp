// The loopback bridge over real sockets: authorisation, the reply's bytes, the failure table and
// every endpoint, against a job whose thread is not started (its server and pool set up here).
#include "bridge_support.h"

#include "bridge/json_text.h"

#include <nlohmann/json.hpp>

#include <thread>

using namespace bridge_test;
using json = nlohmann::ordered_json;

namespace {

// Runs the server in the test process against a job whose worker thread never starts, so the tests
// decide when things happen. A request goes out through raw_request and is answered by the server,
// which updates the job's counters and hands picture pins to the pool, while the recorder keeps
// the signals this causes. The tests then compare the reply, the counters and the recorded events.
// The pool works on its own threads, so results of its tasks may be checked only after drain() or
// rec->wait_for(). pending_video is read under job->lock because server threads change it too.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }

  // Replaces the whole set-up, so a test may call it again after SetUp to get another limit or
  // mode. The new job brings its own token, port and recorder, and nothing counted before carries
  // over.
  void start(int limit, const QString& mode = "show") {
    // The old server has to go before the job whose requests it handles is replaced in the next
    // line.
    server.reset();
    job = make_job(out.str(), limit, 0, "https://www.pinterest.com/u/b/", mode);
    // The recorder is attached before the server runs, so no signal of an early request is missed.
    rec = std::make_unique<Recorder>(*job);
    // The pool must exist before the first request, because /items hands its picture pins to it.
    job->pool = std::make_unique<bridge::ThreadPool>(3);
    server = job->_make_server();
    server->serve_in_background();
    port = server->port();
  }

  // The server ends first, so no request can hand a task to a pool that is shutting down. The
  // shutdown then waits for running tasks while the job and the folder they use still exist.
  void TearDown() override {
    server.reset();
    if (job && job->pool) job->pool->shutdown(true);
  }

  RawReply get(const std::string& target, const std::string& host = "") {
    return raw_request(port, bridge_request("GET", target, port, job->token, std::nullopt, host));
  }
  RawReply post(const std::string& target, const std::string& body) {
    return raw_request(port, bridge_request("POST", target, port, job->token, body));
  }
  // A status other than 200 is only noted and the body is parsed regardless, so a reply without
  // JSON ends the test with a parse exception.
  json post_json(const std::string& target, const json& body) {
    auto r = post(target, body.dump());
    EXPECT_EQ(r.status, 200) << r.raw;
    return json::parse(r.body);
  }
  // Waits for the tasks already handed over, so that their counters and log lines are final. The
  // pool takes no tasks afterwards, and TearDown shuts it down a second time.
  void drain() { job->pool->shutdown(true); }
  // Counts exact matches of the whole text. Each comparison adds 0 or 1.
  int count_logs(const QString& text) {
    int n = 0;
    for (const auto& l : rec->logs()) n += l == text;
    return n;
  }

  // Members are destroyed in reverse order: server, recorder, job, then the folder. Keep the
  // folder first, so that it outlives the job that writes into it.
  TempDir out;
  std::unique_ptr<bridge::ExtWorker> job;
  std::unique_ptr<Recorder> rec;
  std::unique_ptr<bridge::LoopbackServer> server;
  int port = 0;
};

}  // namespace

TEST_F(Bridge, AuthorisationByHostAndToken) {
  const std::string tok = job->token;
  std::string upper = tok;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"localhost with port", "GET /job HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nX-Token: " + tok + "\r\n\r\n", 200},
      {"127.0.0.1 without port", "GET /job HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + tok + "\r\n\r\n", 200},
      {"header names in any case", "GET /job HTTP/1.1\r\nhOsT: 127.0.0.1\r\nx-token: " + tok + "\r\n\r\n", 200},
      {"LOCALHOST", "GET /job HTTP/1.1\r\nHost: LOCALHOST\r\nX-Token: " + tok + "\r\n\r\n", 403},
      {"no Host", "GET /job HTTP/1.0\r\nX-Token: " + tok + "\r\n\r\n", 403},
      {"other host", "GET /job HTTP/1.1\r\nHost: 127.0.0.1.example\r\nX-Token: " + tok + "\r\n\r\n", 403},
      {"token in capitals", "GET /job HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + upper + "\r\n\r\n", 403},
      {"token cut short", "GET /job HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + tok.substr(0, 31) + "\r\n\r\n", 403},
      {"no token", "GET /job HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403},
      {"POST without token", "POST /items HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}", 403},
  };
  for (const auto& c : cases) {
    // Taken afresh for each row, because the accepted requests before it may have moved the time.
    const double seen = job->last_seen;
    auto r = raw_request(port, c.request);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 403) {
      EXPECT_EQ(r.body, "{\"error\": \"forbidden\"}") << c.what;
      EXPECT_EQ(job->last_seen.load(), seen) << c.what;
    }
  }
  // Three rows are accepted requests for /job, yet the connection is announced once.
  EXPECT_EQ(count_logs("Connected to the Chrome tab."), 1);
}

TEST_F(Bridge, ForbiddenRequestChangesNothing) {
  // The real token with its first digit changed: always wrong, whatever the token drew.
  std::string wrong = job->token;
  // A leading 0 becomes 1 and any other character becomes 0, so "0f…" turns into "1f…" and "a3…"
  // into "03…". Writing a fixed 0 would leave a token that already starts with 0 unchanged, and
  // the request would pass.
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  auto r = raw_request(port, bridge_request("GET", "/job", port, wrong));
  EXPECT_EQ(r.status, 403);
  EXPECT_FALSE(job->connected);
  // The body holds one valid pin, so it would raise the accepted count to 1 if the token check let
  // it through. The token here is empty rather than wrong.
  r = raw_request(port, bridge_request("POST", "/items", port, "", json{{"pins", {{{"id", "1"}}}}}.dump()));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(job->accepted.load(), 0);
  EXPECT_TRUE(rec->events().empty());
}

// A browser's preflight request does not carry the X-Token value, so OPTIONS has to be answered
// without it, whatever the host or path. It must not count as a connection either.
TEST_F(Bridge, OptionsOnAnyPathWithoutChecks) {
  for (const std::string path : {"/job", "/nothing/here?x=1", "*"}) {
    auto r = raw_request(port, "OPTIONS " + path + " HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(r.status_line, "HTTP/1.0 204 No Content") << path;
    EXPECT_EQ(r.body, "{}") << path;
    EXPECT_EQ(r.header("Content-Length"), "2") << path;
    EXPECT_EQ(r.header("Access-Control-Allow-Private-Network"), "true") << path;
  }
  EXPECT_FALSE(job->connected);
}

TEST_F(Bridge, ReplyHeadersInTheirOrder) {
  auto r = get("/status");
  EXPECT_EQ(r.status_line, "HTTP/1.0 200 OK");
  // An assertion that ends the test, since the indexing and the begin() + 2 below would run past
  // the end of a shorter list.
  ASSERT_EQ(r.headers.size(), 7u) << r.raw;
  // Server and Date are checked by name alone, as their values vary. The five headers after them
  // must match in name, value and order.
  EXPECT_EQ(r.headers[0].first, "Server");
  EXPECT_EQ(r.headers[1].first, "Date");
  const std::vector<std::pair<std::string, std::string>> five = {
      {"Content-Type", "application/json"},
      {"Content-Length", "15"},
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "X-Token, Content-Type"},
      {"Access-Control-Allow-Private-Network", "true"}};
  EXPECT_EQ(std::vector(r.headers.begin() + 2, r.headers.end()), five);
  EXPECT_EQ(r.body, "{\"stop\": false}");
}

// The rows fix the order of the steps. A length that is not a number closes the connection without
// a reply, and a body that does not parse gets 400, both before last_seen is touched. A body of
// the wrong shape fails later, inside the endpoint, so it gets 500 with last_seen already updated.
TEST_F(Bridge, FailureTable) {
  const std::string tok = job->token;
  // A length of "*" stands for the real size of the body, and any other text is sent as it is. So
  // " 2 " reaches the server with its spaces, and "-3" with its sign.
  auto with_length = [&](const std::string& target, const std::string& length, const std::string& body) {
    return raw_request(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + tok +
                                 "\r\nContent-Length: " + (length == "*" ? std::to_string(body.size()) : length) +
                                 "\r\n\r\n" + body);
  };
  struct Case {
    const char* what;
    std::string target, length, body;
    bool answered;
    int status;
    std::string reply;  // "" = do not compare
    bool touches_last_seen;
  } cases[] = {
      {"letters as length", "/items", "abc", "{}", false, 0, "", false},
      {"negative length", "/items", "-3", "{}", false, 0, "", false},
      {"not JSON", "/items", "*", "{{{{{", true, 400, "{\"error\": \"bad json\"}", false},
      {"cut-off JSON", "/progress", "*", "{\"state\":", true, 400, "{\"error\": \"bad json\"}", false},
      {"a NUL after the object", "/items", "*", std::string("{\"pins\": [{\"id\": \"5\"}]}") + '\0' + "junk", true, 400,
       "{\"error\": \"bad json\"}", false},
      {"a NUL at the end", "/status", "*", std::string("{}") + '\0', true, 400, "{\"error\": \"bad json\"}", false},
      {"a list on /items", "/items", "*", "[]", true, 500, "", true},
      {"pins not a list", "/items", "*", "{\"pins\": \"x\"}", true, 500, "", true},
      {"a pin not an object", "/items", "*", "{\"pins\": [7]}", true, 500, "", true},
      {"urls a number", "/items", "*", "{\"pins\": [{\"id\": 1, \"urls\": 5}]}", true, 500, "", true},
      {"video urls null", "/video", "*", "{\"id\": \"1\", \"urls\": null}", true, 500, "", true},
      {"a text on /progress", "/progress", "*", "\"hi\"", true, 500, "", true},
      {"empty length", "/status", "", "", true, 200, "{\"stop\": false}", true},
      {"unknown path", "/nowhere", "*", "{}", true, 200, "{\"error\": \"unknown\"}", true},
      {"trailing slash", "/status/", "*", "{}", true, 200, "{\"error\": \"unknown\"}", true},
      {"query dropped", "/status?x=1#f", "*", "{}", true, 200, "{\"stop\": false}", true},
      {"spaces around the length", "/status", " 2 ", "{}", true, 200, "{\"stop\": false}", true},
  };
  for (const auto& c : cases) {
    // A marker the clock will not give, so any update during the request shows as a value other
    // than 1.0.
    job->last_seen = 1.0;
    auto r = with_length(c.target, c.length, c.body);
    EXPECT_EQ(r.answered, c.answered) << c.what << "\n" << r.raw;
    if (c.answered) {
      EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw;
    }
    if (!c.reply.empty()) {
      EXPECT_EQ(r.body, c.reply) << c.what;
    }
    // The wording of the error is left open. It only has to be there, not be empty and stay within
    // 100 bytes.
    if (c.status == 500) {
      auto j = json::parse(r.body);
      ASSERT_TRUE(j.contains("error")) << c.what;
      EXPECT_FALSE(j["error"].get<std::string>().empty()) << c.what;
      EXPECT_LE(j["error"].get<std::string>().size(), 100u) << c.what;
    }
    EXPECT_EQ(job->last_seen.load() != 1.0, c.touches_last_seen) << c.what;
  }
}

// An unknown path, or a known one with the wrong method, is answered with 200 and an error in the
// body, not with 404. Only a method the server does not handle at all, here PUT, gets an error
// status.
TEST_F(Bridge, MethodsAndPaths) {
  struct Case {
    std::string method, target;
    std::string reply;
  } cases[] = {
      {"POST", "/job", "{\"error\": \"unknown\"}"},
      {"GET", "/job/", "{\"error\": \"unknown\"}"},
      {"GET", "/items", "{\"error\": \"unknown\"}"},
      {"GET", "/video", "{\"error\": \"unknown\"}"},
      {"GET", "/progress", "{\"error\": \"unknown\"}"},
      {"GET", "/status", "{\"stop\": false}"},
      {"POST", "/status", "{\"stop\": false}"},
      {"GET", "/job?from=ext", "{\"content\": \"both\", \"limit\": 0, \"delay\": 0, \"mode\": \"show\"}"},
      // a target in absolute form names its path after the authority
      {"GET", "http://127.0.0.1:" + std::to_string(port) + "/status?x=1", "{\"stop\": false}"},
      {"POST", "http://localhost/status", "{\"stop\": false}"},
      {"GET", "http://127.0.0.1:" + std::to_string(port), "{\"error\": \"unknown\"}"},
      {"GET", "/a:b/status", "{\"error\": \"unknown\"}"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> body;
    // A body makes bridge_request add a Content-Length. GET requests go without one.
    if (c.method == "POST") body = "{}";
    auto r = raw_request(port, bridge_request(c.method, c.target, port, job->token, body));
    EXPECT_EQ(r.status, 200) << c.method << " " << c.target;
    EXPECT_EQ(r.body, c.reply) << c.method << " " << c.target;
  }
  // The token is right, so the 501 comes from the method and not from the authorisation.
  auto r = raw_request(port, bridge_request("PUT", "/job", port, job->token, "{}"));
  EXPECT_EQ(r.status, 501);
  // Among the rows only GET /job?from=ext connects. POST /job and GET /job/ leave no trace in the
  // log.
  EXPECT_EQ(count_logs("Connected to the Chrome tab."), 1) << "only GET /job connects";
}

TEST_F(Bridge, JobParamsAndTheFirstConnection) {
  // An unknown mode comes back as "show", while the known "background" further down is kept.
  start(7, "somewhere");
  auto a = get("/job");
  auto b = get("/job");
  EXPECT_EQ(a.body, "{\"content\": \"both\", \"limit\": 7, \"delay\": 0, \"mode\": \"show\"}");
  EXPECT_EQ(a.body, b.body);
  EXPECT_TRUE(job->connected);
  EXPECT_EQ(count_logs("Connected to the Chrome tab."), 1);

  start(0, "background");
  EXPECT_EQ(json::parse(get("/job").body)["mode"], "background");
}

TEST_F(Bridge, IdRulesOnItems) {
  // every pin below carries a video flag without URLs, so accepted pins wait and nothing downloads
  json pins = json::array();
  // Three of these ids are accepted: the number 123, the text "0123" with its leading zero kept,
  // and the last one, the UTF-8 bytes of an Arabic-Indic digit. Letters, empty text, a negative
  // number, a fraction, true and null are dropped without failing the request.
  for (const json& id : {json(123), json("0123"), json("12a"), json(""), json(-5), json(1.5), json(true),
                         json(nullptr), json("\xd9\xa1")})
    pins.push_back({{"id", id}, {"video", true}});
  pins.push_back({{"video", true}});  // no id
  EXPECT_EQ(post_json("/items", {{"pins", pins}}), (json{{"stop", false}}));
  // Ten pins were sent, counting the one without an id, and seven of them were dropped.
  EXPECT_EQ(job->accepted.load(), 3);
  EXPECT_EQ(job->inflight.load(), 3);
  std::lock_guard g(job->lock);
  EXPECT_EQ(job->pending_video, (std::set<std::string>{"123", "0123", "\xd9\xa1"}));
}

TEST_F(Bridge, EmptyItemsStillReport) {
  for (const std::optional<std::string>& body : {std::optional<std::string>{}, std::optional<std::string>{"{}"},
                                                  std::optional<std::string>{"{\"pins\": []}"}}) {
    auto before = rec->events().size();
    // The request without a body is written by hand, so that it has no Content-Length at all.
    std::string req = body ? bridge_request("POST", "/items", port, job->token, body)
                           : "POST /items HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Token: " + job->token + "\r\n\r\n";
    auto r = raw_request(port, req);
    EXPECT_EQ(r.body, "{\"stop\": false}");
    // Read straight after the reply without waiting, which relies on both signals being emitted
    // before the server answers.
    auto ev = rec->events();
    ASSERT_EQ(ev.size(), before + 2);
    EXPECT_EQ(ev[before].name, "progress");
    EXPECT_EQ(ev[before].nums, (std::vector<long long>{0, 0}));
    EXPECT_EQ(ev[before + 1].name, "stats");
  }
}

// With a limit of 3, pins 1 to 3 are accepted and 4 and 5 are dropped, and the reply already says
// stop. Pin 9 in a later request finds the limit used up, so the count stays at 3.
TEST_F(Bridge, LimitCountsAcceptedPinsOverAllRequests) {
  start(3);
  json five = json::array();
  for (int i = 1; i <= 5; ++i) five.push_back({{"id", i}, {"video", true}});
  EXPECT_EQ(post_json("/items", {{"pins", five}}), (json{{"stop", true}}));
  EXPECT_EQ(job->accepted.load(), 3);
  EXPECT_EQ(post_json("/items", {{"pins", {{{"id", 9}, {"video", true}}}}}), (json{{"stop", true}}));
  EXPECT_EQ(job->accepted.load(), 3);
  // the limit shows in /status and /items, not in /video or /progress
  EXPECT_EQ(get("/status").body, "{\"stop\": true}");
  // The id is not waiting, so nothing is started. The reply says stop false although the limit is
  // reached, because here only a real stop of the job counts.
  EXPECT_EQ(post_json("/video", {{"id", "nope"}}), (json{{"stop", false}}));
  EXPECT_EQ(post_json("/progress", {{"state", "x"}}), (json{{"stop", false}}));
  auto logs = rec->logs();
  // A pin dropped by the limit must not be announced in the log either.
  EXPECT_EQ(std::count(logs.begin(), logs.end(), QString("🎬 Video pin 4: looking for the video…")), 0);
}

// A pin counts as saved when the folder itself has an entry named by its id followed by a dot,
// whatever comes after it and even if it is a folder, like 55.d.
TEST_F(Bridge, SavedPinsAreSkippedAndCountTowardTheLimit) {
  start(2);
  write_file(out / "123.txt", "x");
  write_file(out / "1234.jpg", "x");
  write_file(out / "77", "x");
  fs::create_directories(out / "55.d");
  fs::create_directories(out / "sub");
  write_file(out / "sub" / "66.jpg", "x");
  EXPECT_TRUE(job->_exists("123"));
  EXPECT_TRUE(job->_exists("55"));
  // Both 123.txt and 1234.jpg start with 12, so a plain prefix comparison would wrongly find this
  // pin.
  EXPECT_FALSE(job->_exists("12"));
  EXPECT_FALSE(job->_exists("77"));
  EXPECT_FALSE(job->_exists("66"));
  post_json("/items", {{"pins", {{{"id", "123"}, {"src", "http://i.pinimg.com/x.jpg"}}, {{"id", "55"}}}}});
  // Both pins use up the limit of 2, but as they are already saved they need no task, so nothing
  // is in flight and nothing is logged.
  EXPECT_EQ(job->accepted.load(), 2);
  EXPECT_EQ(job->skipped.load(), 2);
  EXPECT_EQ(job->inflight.load(), 0);
  EXPECT_TRUE(job->_limit_hit());
  EXPECT_TRUE(rec->logs().empty());
  auto ev = rec->events();
  ASSERT_EQ(ev.size(), 2u);
  // The second number of stats is the count of skipped pins.
  EXPECT_EQ(ev[1].nums, (std::vector<long long>{0, 2, 0}));
}

TEST_F(Bridge, WaitingVideoPinsAndTheirUrls) {
  // Pin 1 has a URL on a foreign host, which is filtered out, so it waits like a pin without URLs.
  // Pin 2 shows that the number 1 counts as true for the video flag. Pin 3 is no video pin, so its
  // URLs are ignored.
  post_json("/items", {{"pins",
                        {{{"id", "1"}, {"video", true}, {"urls", {"https://evil.example/a.mp4"}}},
                         {{"id", "2"}, {"video", 1}},
                         {{"id", "3"}, {"video", false}, {"urls", {"https://v.pinimg.com/a.mp4"}}}}}});
  EXPECT_EQ(count_logs("🎬 Video pin 1: looking for the video…"), 1);
  EXPECT_EQ(count_logs("🎬 Video pin 2: looking for the video…"), 1);
  {
    std::lock_guard g(job->lock);
    EXPECT_EQ(job->pending_video, (std::set<std::string>{"1", "2"}));
  }
  // pin 3 is a picture pin (no src): its task fails it without a request
  ASSERT_TRUE(rec->wait_for([](auto& ev) {
    return std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.text == "✗ 3 — could not download"; });
  }, 10));

  // Pin 99 was never announced, so the request is answered but starts nothing.
  EXPECT_EQ(post_json("/video", {{"id", "99"}, {"urls", json::array()}}), (json{{"stop", false}}));
  // twice for pin 1: one task, with the filtered (empty) list
  post_json("/video", {{"id", "1"}, {"urls", {"file:///etc/passwd?pinimg.com"}}});
  // The request before has already taken pin 1 off the waiting list, so this one finds nothing to
  // do and the failure is logged once.
  post_json("/video", {{"id", "1"}, {"urls", json::array()}});
  drain();
  EXPECT_EQ(count_logs("✗ Video 1: no video stream found on that pin"), 1);
  // The two failures are pin 3, which has no picture address, and pin 1, which has no usable URL.
  EXPECT_EQ(job->failed.load(), 2);
  EXPECT_EQ(job->inflight.load(), 1);  // pin 2 still waits
  std::lock_guard g(job->lock);
  EXPECT_EQ(job->pending_video, std::set<std::string>{"2"});
}

TEST_F(Bridge, AfterAStop) {
  post_json("/items", {{"pins", {{{"id", "5"}, {"video", true}}}}});
  job->stop();
  // After a stop the pin is not taken off the waiting list, even though the URL sent for it is on
  // an accepted host.
  EXPECT_EQ(post_json("/video", {{"id", "5"}, {"urls", {"https://v.pinimg.com/a.mp4"}}}), (json{{"stop", true}}));
  {
    std::lock_guard g(job->lock);
    EXPECT_EQ(job->pending_video.count("5"), 1u);
  }
  // /items goes on accepting; a task that begins after the stop fails its pin without a request
  EXPECT_EQ(post_json("/items", {{"pins", {{{"id", "6"}, {"src", "http://i.pinimg.com/236x/a.jpg"}}}}}),
            (json{{"stop", true}}));
  drain();
  // Pin 5 was accepted before the stop and pin 6 after it.
  EXPECT_EQ(job->accepted.load(), 2);
  EXPECT_EQ(count_logs("✗ 6 — could not download"), 1);
  EXPECT_EQ(get("/status").body, "{\"stop\": true}");
}

// A pin is counted as accepted and in flight before its task is handed to the pool. When the pool
// refuses the task, the request ends with 500, both counts stay at 1 and the progress signals are
// not reached.
TEST_F(Bridge, ItemsAfterThePoolIsShutDown) {
  job->pool->shutdown(false);
  auto r = post("/items", json{{"pins", {{{"id", "8"}, {"src", "x"}}}}}.dump());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(job->accepted.load(), 1);
  EXPECT_EQ(job->inflight.load(), 1);
  EXPECT_TRUE(rec->events().empty()) << "no progress for a request that failed";
}

// Each request emits one human signal. Three known states carry a notice, while other states, a
// wrong type or a missing body give an empty text, which is emitted all the same.
TEST_F(Bridge, ProgressStates) {
  struct Case {
    std::optional<std::string> body;
    QString notice;
  } cases[] = {
      {"{\"state\": \"bg_started\"}", "bg"},
      {"{\"state\": \"bg_fallback\"}", "fallback"},
      {"{\"state\": \"hidden\"}", "hidden"},
      {"{\"state\": \"BG_STARTED\"}", ""},
      {"{\"state\": 3}", ""},
      {"{}", ""},
      {std::nullopt, ""},
      {"{\"state\": \"done\"}", ""},
  };
  for (const auto& c : cases) {
    const auto before = rec->events().size();
    auto r = c.body ? post("/progress", *c.body)
                    : raw_request(port, "POST /progress HTTP/1.0\r\nHost: 127.0.0.1\r\nX-Token: " + job->token + "\r\n\r\n");
    EXPECT_EQ(r.body, "{\"stop\": false}");
    auto ev = rec->events();
    ASSERT_EQ(ev.size(), before + 1) << c.body.value_or("none");
    EXPECT_EQ(ev.back().name, "human");
    EXPECT_EQ(ev.back().text, c.notice) << c.body.value_or("none");
  }
  // Set by the last row: the state "done" ends the collecting but does not stop the job.
  EXPECT_TRUE(job->collect_done);
  EXPECT_FALSE(job->_stop);
  // Kept after the loop, because this state stops the job and the rows above expect stop false in
  // their replies.
  EXPECT_EQ(post_json("/progress", {{"state", "login"}}), (json{{"stop", true}}));
  EXPECT_TRUE(job->login_hit);
  EXPECT_TRUE(job->_stop);
  EXPECT_EQ(rec->events().back().text, "");
}

TEST_F(Bridge, ManyConnectionsAtOnce) {
  std::vector<std::thread> ts;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        json pins = json::array();
        // The ids do not collide, since k stays below 10 and i * 10 + k below 1000. Thread 2,
        // request 3, pin 4 gives 2034. A repeated id would make the set at the end smaller than
        // 400.
        for (int k = 0; k < 5; ++k) pins.push_back({{"id", std::to_string(t * 1000 + i * 10 + k)}, {"video", true}});
        auto r = raw_request(port, bridge_request("POST", "/items", port, job->token, json{{"pins", pins}}.dump()));
        good += r.status == 200;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(good.load(), 80);
  EXPECT_EQ(job->accepted.load(), 400);
  EXPECT_EQ(job->inflight.load(), 400);
  std::lock_guard g(job->lock);
  EXPECT_EQ(job->pending_video.size(), 400u);
}

TEST_F(Bridge, ShortBodies) {
  // The requests below pass true for half_close, so the server sees the end of the data instead of
  // waiting for the bytes that were announced.
  const std::string head = "POST /progress HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + job->token + "\r\nContent-Length: ";
  // a declared body that never comes counts as {}; a body cut short is read as far as it goes
  EXPECT_EQ(raw_request(port, head + "10\r\n\r\n", true).body, "{\"stop\": false}");
  // The object is 19 bytes long where 40 are announced. It is complete as JSON, so it is used.
  EXPECT_EQ(raw_request(port, head + "40\r\n\r\n{\"state\": \"hidden\"}", true).body, "{\"stop\": false}");
  EXPECT_EQ(rec->events().back().text, "hidden");
  EXPECT_EQ(raw_request(port, head + "40\r\n\r\n{\"sta", true).body, "{\"error\": \"bad json\"}");
}

TEST_F(Bridge, ClosingTheServerEndsStalledConnections) {
  // a client that announces a body and never sends it holds its connection open until the
  // server goes; the server's end must neither hang nor leave the connection running
  std::thread client([&] {
    auto r = raw_request(port, "POST /items HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + job->token +
                                   "\r\nContent-Length: 100\r\n\r\n{\"pins\"");
    (void)r;
  });
  // Without the pause the server could be gone before the client connects, and the test would not
  // meet a stalled connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the request reach the server
  // The client still holds its sending side open, with 7 of the 100 announced bytes sent, so only
  // the server can end the connection here.
  server.reset();
  client.join();
  EXPECT_EQ(job->accepted.load(), 0);
}

TEST_F(Bridge, DeeplyNestedBodiesAreRefused) {
  // Gives that many nested empty lists, so nest(2) is "[[]]". The objects around them count as
  // well: a member sits in one object, so 1 + 63 = 64 passes and 1 + 64 = 65 does not. Inside a
  // pin there are three levels already, the body, the list and the pin, so 3 + 61 passes and 3 +
  // 62 does not.
  auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"64 levels in a member", "{\"x\": " + nest(63) + ", \"pins\": []}", 200},
      {"65 levels in a member", "{\"x\": " + nest(64) + ", \"pins\": []}", 400},
      {"64 levels inside a pin", "{\"pins\": [{\"id\": \"5\", \"video\": true, \"x\": " + nest(61) + "}]}", 200},
      {"65 levels inside a pin", "{\"pins\": [{\"id\": \"6\", \"x\": " + nest(62) + "}]}", 400},
      {"brackets in a text do not count", "{\"x\": \"" + std::string(100, '[') + "\"}", 200},
      {"an escaped quote does not end the text", "{\"x\": \"\\\"" + std::string(100, '{') + "\"}", 200},
      {"1,000,000 levels", "{\"x\": " + nest(1000000) + ", \"pins\": []}", 400},
  };
  for (const auto& c : cases) {
    // Set back for each row, so that a refused body can be shown to leave the time untouched, as
    // with other bad JSON.
    job->last_seen = 1.0;
    auto r = post("/items", c.body);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.raw.substr(0, 300);
    if (c.status == 400) {
      EXPECT_EQ(r.body, "{\"error\": \"bad json\"}") << c.what;
      EXPECT_EQ(job->last_seen.load(), 1.0) << c.what;
    }
  }
  // the server lives on, and only the two pins within the limit were taken
  EXPECT_EQ(get("/status").status, 200);
  EXPECT_EQ(job->accepted.load(), 1);
}
