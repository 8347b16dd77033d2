// The ranged file download against the loopback test server: range plan, probe, ranged and
// single-stream paths, resume, retries, stop, and servers that misbehave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/test_util.h"
#include "video_dl/download_file.h"
#include "video_dl/net.h"

namespace fs = std::filesystem;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;
using testsupport::read_file;
using video_dl::ByteRange;
using video_dl::download_file;

namespace {

// Range header value of a request, "" without one.
std::string range_of(const Request& r) { return r.header("Range").value_or(""); }

// The start of "bytes=a-b", or -1.
std::int64_t range_start(const Request& r) {
  std::string v = range_of(r);
  if (v.rfind("bytes=", 0) != 0) return -1;
  return std::stoll(v.substr(6));
}

class DownloadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = video_dl::NET;
    video_dl::NET.mode = "direct";
    dir_ = fs::temp_directory_path() /
           ("dlfile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    out_ = (dir_ / "v.mp4").string();
    video_dl::set_retry_sleep([this](double s) {
      std::lock_guard lock(mu_);
      pauses_.push_back(s);
    });
  }
  void TearDown() override {
    video_dl::set_retry_sleep({});
    video_dl::NET = saved_;
    srv.stop();
    fs::remove_all(dir_);
  }
  std::vector<double> pauses() {
    std::lock_guard lock(mu_);
    return pauses_;
  }
  // Part requests (all but the probe), in arrival order.
  std::vector<Request> part_requests(const std::string& path) {
    std::vector<Request> out;
    for (const auto& r : srv.requests_to(path))
      if (range_of(r) != "bytes=0-0") out.push_back(r);
    return out;
  }
  // A generated body of `size` bytes at /v.mp4, with Range support; handler adjusts each reply.
  void serve(std::uint64_t size, std::function<void(const Request&, Reply&)> adjust = {}) {
    srv.set_handler("/v.mp4", [size, adjust](const Request& q) {
      Reply r;
      r.generated = size;
      r.content_type = "video/mp4";
      if (adjust) adjust(q, r);
      return r;
    });
  }

  HttpServer srv;
  video_dl::NetSetting saved_;
  fs::path dir_;
  std::string out_;
  std::mutex mu_;
  std::vector<double> pauses_;
};

}  // namespace

TEST(RangePlan, CoversTheFileInWorkerSizedRanges) {
  struct Case {
    std::int64_t total;
    int threads;
    int workers;
    std::int64_t step;
    ByteRange last;
  };
  const Case cases[] = {
      {1000000, 6, 3, 333333, {666666, 999999}},
      {2621440, 6, 6, 436906, {2184530, 2621439}},
      {1572864, 6, 6, 262144, {1310720, 1572863}},
      {1572863, 6, 5, 314572, {1258288, 1572862}},
      {524287, 6, 1, 524287, {0, 524286}},
      {524288, 6, 2, 262144, {262144, 524287}},
      {1000, 6, 1, 1000, {0, 999}},
      {1, 6, 1, 1, {0, 0}},
      {10000000, 0, 1, 10000000, {0, 9999999}},
      {10000000, -3, 1, 10000000, {0, 9999999}},
      {10000000, 2, 2, 5000000, {5000000, 9999999}},
  };
  for (const auto& c : cases) {
    auto plan = video_dl::range_plan(c.total, c.threads);
    SCOPED_TRACE("total " + std::to_string(c.total) + " threads " + std::to_string(c.threads));
    EXPECT_EQ(plan.workers, c.workers);
    EXPECT_EQ(plan.step, c.step);
    ASSERT_EQ(plan.ranges.size(), static_cast<std::size_t>(c.workers));
    EXPECT_EQ(plan.ranges.back(), c.last);
    std::int64_t next = 0;  // no gap, no overlap, every range but the last `step` long
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      EXPECT_EQ(plan.ranges[i].start, next);
      if (i + 1 < plan.ranges.size()) {
        EXPECT_EQ(plan.ranges[i].end - plan.ranges[i].start + 1, plan.step);
      }
      next = plan.ranges[i].end + 1;
    }
    EXPECT_EQ(next, c.total);
  }
  auto first = video_dl::range_plan(1000000, 6).ranges[0];
  EXPECT_EQ(first, (ByteRange{0, 333332}));
}

TEST_F(DownloadFile, ProbeReadsLengthAndRangeSupport) {
  struct Case {
    const char* name;
    std::function<void(Reply&)> setup;
    std::int64_t total;
    bool ranged;
    bool fails;
  };
  const std::vector<Case> cases = {
      {"206 with Content-Range", [](Reply&) {}, 1048576, true, false},
      {"200 with Content-Length", [](Reply& r) { r.ranges = false; }, 1048576, false, false},
      {"206 without Content-Range", [](Reply& r) { r.no_content_range = true; }, 1, false, false},
      {"total 0", [](Reply& r) { r.content_range_total = "0"; }, 0, true, false},
      {"total *", [](Reply& r) { r.content_range_total = "*"; }, 0, false, true},
      {"404", [](Reply& r) { r.status = 404; }, 0, false, true},
      {"200 without length", [](Reply& r) { r.ranges = false; r.close_delimited = true; }, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(1048576, [&](const Request&, Reply& r) { c.setup(r); });
    if (c.fails) {
      EXPECT_ANY_THROW(video_dl::probe(srv.url("/v.mp4")));
      continue;
    }
    auto p = video_dl::probe(srv.url("/v.mp4"));
    EXPECT_EQ(p.total, c.total);
    EXPECT_EQ(p.ranged, c.ranged);
  }
  auto seen = srv.requests_to("/v.mp4");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(range_of(seen[0]), "bytes=0-0");
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), video_dl::UA);
}

TEST_F(DownloadFile, RangedOrSingleStreamAndTheBytesMatch) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::function<void(Reply&)> setup;
    std::vector<std::string> ranges;  // Range headers of the fetches after the probe, sorted
  };
  const std::vector<Case> cases = {
      {"three parts", 1000000, [](Reply&) {},
       {"bytes=0-333332", "bytes=333333-666665", "bytes=666666-999999"}},
      {"one small part", 1000, [](Reply&) {}, {"bytes=0-999"}},
      {"no ranges", 1000000, [](Reply& r) { r.ranges = false; }, {""}},
      {"206 without Content-Range", 1000000, [](Reply& r) { r.no_content_range = true; }, {""}},
      {"Content-Range total 0", 1000000, [](Reply& r) { r.content_range_total = "0"; }, {""}},
      {"no ranges, chunked", 700000, [](Reply& r) { r.ranges = false; r.chunked = true; }, {""}},
      {"six parts", 1572864, [](Reply&) {},
       {"bytes=0-262143", "bytes=1048576-1310719", "bytes=1310720-1572863", "bytes=262144-524287",
        "bytes=524288-786431", "bytes=786432-1048575"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    srv.clear_log();
    serve(c.size, [&](const Request&, Reply& r) { c.setup(r); });
    EXPECT_EQ(download_file(srv.url("/v.mp4"), out_), out_);
    EXPECT_TRUE(read_file(out_) == testsupport::pattern_bytes(0, c.size)) << "saved bytes differ";
    std::vector<std::string> got;
    for (const auto& r : part_requests("/v.mp4")) got.push_back(range_of(r));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.ranges);
  }
  EXPECT_TRUE(pauses().empty());
}

TEST_F(DownloadFile, ThreadsLimitTheWorkers) {
  serve(2621440);
  download_file(srv.url("/v.mp4"), out_, 2);
  EXPECT_EQ(part_requests("/v.mp4").size(), 2u);
  EXPECT_TRUE(read_file(out_) == testsupport::pattern_bytes(0, 2621440));
}

TEST_F(DownloadFile, BrokenPartResumesWhereItStopped) {
  // The second range's first answer breaks after 100000 bytes, by a reset or an early close.
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "truncated");
    srv.clear_log();
    std::atomic<int> broken{0};
    serve(1000000, [&](const Request& q, Reply& r) {
      if (range_of(q) == "bytes=333333-666665" && broken++ == 0) {
        if (reset) r.reset_after = 100000;
        else r.truncate_after = 100000;
      }
    });
    pauses_.clear();
    download_file(srv.url("/v.mp4"), out_);
    EXPECT_TRUE(read_file(out_) == testsupport::pattern_bytes(0, 1000000));
    std::vector<std::string> second;
    for (const auto& r : part_requests("/v.mp4"))
      if (range_start(r) >= 333333 && range_start(r) < 666666) second.push_back(range_of(r));
    // chunks of 131072 bytes: the 100000 bytes before the break arrive in the last, short chunk
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1], "bytes=433333-666665");
    EXPECT_EQ(pauses(), std::vector<double>{1.5});
  }
}

TEST_F(DownloadFile, EarlyEndIsRetriedAtOnce) {
  // Every answer carries at most `cap` bytes, correctly framed: the part asks for the rest at once,
  // and each early end uses one of the five attempts. Two ranges of 300000 bytes.
  for (std::int64_t cap : {100000, 50000}) {
    SCOPED_TRACE("cap " + std::to_string(cap));
    srv.clear_log();
    serve(600000, [cap](const Request& q, Reply& r) {
      if (range_of(q) != "bytes=0-0") r.range_cap = cap;
    });
    if (cap == 100000) {
      download_file(srv.url("/v.mp4"), out_);
      EXPECT_TRUE(read_file(out_) == testsupport::pattern_bytes(0, 600000));
      std::vector<std::string> got;
      for (const auto& r : part_requests("/v.mp4")) got.push_back(range_of(r));
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, (std::vector<std::string>{"bytes=0-299999", "bytes=100000-299999", "bytes=200000-299999",
                                               "bytes=300000-599999", "bytes=400000-599999", "bytes=500000-599999"}));
    } else {
      try {
        download_file(srv.url("/v.mp4"), out_);
        ADD_FAILURE() << "succeeded";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "part 0-299999 failed");
      }
      EXPECT_EQ(part_requests("/v.mp4").size(), 10u);
    }
  }
  EXPECT_TRUE(pauses().empty());
}

TEST_F(DownloadFile, RangeFailingEveryAttemptNamesItsBounds) {
  serve(1000000, [](const Request& q, Reply& r) {
    std::int64_t s = range_start(q);
    if (s >= 333333 && s < 666666) r.status = 500;
  });
  try {
    download_file(srv.url("/v.mp4"), out_);
    FAIL() << "succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "part 333333-666665 failed");
  }
  EXPECT_EQ(pauses(), (std::vector<double>{1.5, 3, 4.5, 6, 7.5}));
  // the other ranges completed; the file keeps its full length
  std::string saved = read_file(out_);
  ASSERT_EQ(saved.size(), 1000000u);
  EXPECT_TRUE(saved.substr(0, 333333) == testsupport::pattern_bytes(0, 333333));
  EXPECT_TRUE(saved.substr(666666) == testsupport::pattern_bytes(666666, 333334));
}

TEST_F(DownloadFile, FirstFailingRangeInRangeOrderIsReported) {
  // Ranges 0-333332, 333333-666665 and 666666-999999. A failing range answers 500 to every
  // attempt. With a stop, the other ranges stall after their first chunk and the stop comes once
  // the failing ranges have used all their attempts, so those others end with "stopped"; the range
  // earliest in range order decides the failure either way.
  struct Case {
    const char* name;
    std::vector<int> failing;  // range indexes
    bool stop;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ranges 2 and 3 fail", {1, 2}, false, "part 333333-666665 failed"},
      {"range 2 fails, ranges 1 and 3 stop", {1}, true, "stopped"},
      {"range 1 fails, ranges 2 and 3 stop", {0}, true, "part 0-333332 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    srv.clear_log();
    pauses_.clear();
    std::atomic<int> failed_answers{0};
    serve(1000000, [&](const Request& q, Reply& r) {
      if (range_of(q) == "bytes=0-0") return;
      std::int64_t s = range_start(q);
      int index = s >= 666666 ? 2 : s >= 333333 ? 1 : 0;
      if (std::find(c.failing.begin(), c.failing.end(), index) != c.failing.end()) {
        r.status = 500;
        ++failed_answers;
      } else if (c.stop) {
        r.stall = 2;
        r.stall_after = 140000;
      }
    });
    const int all_failed = video_dl::PART_ATTEMPTS * static_cast<int>(c.failing.size());
    // the stop comes once the failing ranges have waited out their last pause
    auto stop = [&] { return c.stop && pauses().size() >= static_cast<std::size_t>(all_failed); };
    try {
      download_file(srv.url("/v.mp4"), out_, 6, stop);
      ADD_FAILURE() << "succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(pauses().size(), static_cast<std::size_t>(all_failed));  // the failing ranges used every attempt
    // the stopped ranges were asked for once each, never again
    EXPECT_EQ(part_requests("/v.mp4").size(), static_cast<std::size_t>(all_failed) + (3 - c.failing.size()));
  }
}

TEST_F(DownloadFile, StopEndsEveryPartWithStopped) {
  // Slow enough that the stop comes while the parts are running; it comes once all three have
  // asked for their range.
  serve(1000000, [](const Request& q, Reply& r) {
    if (range_of(q) != "bytes=0-0") r.rate = 256 * 1024;
  });
  auto stop = [&] { return part_requests("/v.mp4").size() >= 3; };
  try {
    download_file(srv.url("/v.mp4"), out_, 6, stop);
    FAIL() << "succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "stopped");
  }
  EXPECT_TRUE(pauses().empty());
  EXPECT_EQ(part_requests("/v.mp4").size(), 3u);  // no part retried after the stop
}

TEST_F(DownloadFile, StopDuringSingleStream) {
  // The server falls silent after two chunks; the stop, once they are written, ends the wait.
  serve(1000000, [](const Request&, Reply& r) {
    r.ranges = false;
    r.stall = 300;
    r.stall_after = 2 * video_dl::STREAM_CHUNK;
  });
  auto two_chunks_written = [&] {
    std::error_code ec;
    return fs::file_size(out_, ec) >= 2 * video_dl::STREAM_CHUNK && !ec;
  };
  EXPECT_THROW(
      {
        try {
          download_file(srv.url("/v.mp4"), out_, 6, two_chunks_written);
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string(e.what()), "stopped");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(fs::file_size(out_), 2u * video_dl::STREAM_CHUNK);  // the chunks before the stop
}

TEST_F(DownloadFile, FailedProbeLeavesNoFile) {
  for (auto setup : std::vector<std::function<void(Reply&)>>{[](Reply& r) { r.status = 404; },
                                                               [](Reply& r) { r.content_range_total = "*"; }}) {
    serve(1000, [&](const Request&, Reply& r) { setup(r); });
    EXPECT_ANY_THROW(download_file(srv.url("/v.mp4"), out_));
    EXPECT_FALSE(fs::exists(out_));
  }
}

TEST_F(DownloadFile, ErrorStatusOfTheSingleStreamLeavesAnEmptyFile) {
  {
    std::ofstream old(out_);
    old << "an older file";
  }
  serve(1000, [](const Request& q, Reply& r) {
    r.ranges = false;
    if (!q.header("Range")) r.status = 403;
  });
  try {
    download_file(srv.url("/v.mp4"), out_);
    FAIL() << "succeeded";
  } catch (const video_dl::NetError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("403", 0), 0u) << e.what();
  }
  ASSERT_TRUE(fs::exists(out_));
  EXPECT_EQ(fs::file_size(out_), 0u);
}

TEST_F(DownloadFile, BrokenSingleStreamFailsInsteadOfSavingAShortFile) {
  serve(1000000, [](const Request& q, Reply& r) {
    r.ranges = false;
    if (!q.header("Range")) r.truncate_after = 400000;
  });
  EXPECT_THROW(download_file(srv.url("/v.mp4"), out_), video_dl::NetError);
}

TEST_F(DownloadFile, PartsNeverWriteOutsideTheirRange) {
  struct Case {
    const char* name;
    std::function<void(const Request&, Reply&)> setup;
    bool completes;
  };
  const std::vector<Case> cases = {
      // 200 with the whole body for every part: only the first range can use it (it starts at 0)
      {"ignores Range", [](const Request& q, Reply& r) { if (range_of(q) != "bytes=0-0") r.ranges = false; }, false},
      // 100000 bytes past the asked end: dropped, the file stays exact
      {"sends more", [](const Request& q, Reply& r) { if (range_of(q) != "bytes=0-0") r.range_extra = 100000; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve(1000000, c.setup);
    std::string saved;
    if (c.completes) {
      download_file(srv.url("/v.mp4"), out_);
      EXPECT_TRUE(read_file(out_) == testsupport::pattern_bytes(0, 1000000));
      continue;
    }
    try {
      download_file(srv.url("/v.mp4"), out_);
      ADD_FAILURE() << "succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "part 333333-666665 failed");
    }
    saved = read_file(out_);
    ASSERT_EQ(saved.size(), 1000000u);
    EXPECT_TRUE(saved.substr(0, 333333) == testsupport::pattern_bytes(0, 333333));
    EXPECT_EQ(saved.substr(333333), std::string(1000000 - 333333, '\0'));  // nothing misplaced
  }
}

TEST_F(DownloadFile, PartsSendTheDownloadHeaders) {
  serve(1000000);
  download_file(srv.url("/v.mp4"), out_);
  for (const auto& r : srv.requests_to("/v.mp4")) {
    EXPECT_EQ(r.header("User-Agent").value_or(""), video_dl::UA);
    EXPECT_EQ(r.header("Referer").value_or(""), video_dl::REFERER);
  }
}
