// The GET helper against the loopback test server: headers, statuses, encodings, redirects,
// time-outs, refused schemes, broken bodies and streamed chunks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/http_server.h"
#include "video_dl/net.h"

#include <curl/curl.h>

using testsupport::HttpServer;
using testsupport::Reply;
using video_dl::GetOptions;
using video_dl::http_get;
using video_dl::NetError;

namespace {

// Every test here runs without any proxy.
class NetGet : public ::testing::Test {
 protected:
  void SetUp() override {
    // NET is one process-wide setting. The copy kept in saved_ goes back in TearDown, so the
    // direct mode set here does not carry over into tests of other fixtures.
    saved_ = video_dl::NET;
    video_dl::NET.mode = "direct";
  }
  void TearDown() override { video_dl::NET = saved_; }
  HttpServer srv;
  video_dl::NetSetting saved_;
};

Reply text_reply(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.content_type = "text/plain";
  return r;
}

}  // namespace

TEST_F(NetGet, SendsDownloadHeadersByDefault) {
  srv.set("/h", text_reply("ok"));
  auto r = http_get(srv.url("/h"));
  EXPECT_EQ(r->status(), 200);
  EXPECT_EQ(r->text(), "ok");
  auto seen = srv.requests_to("/h");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), video_dl::UA);
  EXPECT_EQ(seen[0].header("Referer").value_or(""), "https://www.pinterest.com/");
  EXPECT_EQ(seen[0].header("Accept").value_or(""), "*/*");
  std::string ae = seen[0].header("Accept-Encoding").value_or("");
  for (const char* enc : {"gzip", "deflate", "br"}) EXPECT_NE(ae.find(enc), std::string::npos) << ae;
}

// Headers passed in GetOptions replace the default set as a whole instead of being merged into it:
// with only X-Extra given, the request has no Referer and the User-Agent falls back to the one
// that starts with curl/.
TEST_F(NetGet, GivenHeadersReplaceTheDefaults) {
  srv.set("/h", text_reply("ok"));
  struct Case {
    video_dl::Headers given;
    std::string ua_prefix;  // what the server must see as User-Agent
    bool referer;
  };
  const Case cases[] = {
      {{{"X-Extra", "1"}}, "curl/", false},                 // no User-Agent: the client's own
      {{{"User-Agent", "Tester/2"}}, "Tester/2", false},
      {{{"Referer", "https://example.test/"}}, "curl/", true},
  };
  for (const auto& c : cases) {
    // All cases ask for the same path. Without clearing the log, the second case would find two
    // requests and fail the check for exactly one.
    srv.clear_log();
    GetOptions o;
    o.headers = c.given;
    http_get(srv.url("/h"), o);
    auto seen = srv.requests_to("/h");
    ASSERT_EQ(seen.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test; it leaves the
    // version after curl/ open.
    EXPECT_EQ(seen[0].header("User-Agent").value_or("").rfind(c.ua_prefix, 0), 0u)
        << seen[0].header("User-Agent").value_or("(none)");
    EXPECT_EQ(seen[0].header("Referer").has_value(), c.referer);
    for (const auto& [k, v] : c.given) EXPECT_EQ(seen[0].header(k).value_or(""), v);
  }
}

TEST_F(NetGet, ErrorStatusesAreReturnedNotThrown) {
  for (int status : {403, 404, 500, 503}) {
    Reply r = text_reply("nope");
    r.status = status;
    srv.set("/e", r);
    std::unique_ptr<video_dl::Response> resp;
    ASSERT_NO_THROW(resp = http_get(srv.url("/e")));
    EXPECT_EQ(resp->status(), status);
    EXPECT_FALSE(resp->ok());
    EXPECT_EQ(resp->text(), "nope");
    EXPECT_THROW(resp->raise_for_status(), NetError);
  }
  srv.set("/fine", text_reply("yes"));
  auto ok = http_get(srv.url("/fine"));
  EXPECT_TRUE(ok->ok());
  EXPECT_NO_THROW(ok->raise_for_status());
}

TEST_F(NetGet, HeadersAreLookedUpRegardlessOfCase) {
  Reply r = text_reply("x");
  r.headers = {{"X-Thing", "v1"}};
  srv.set("/c", r);
  auto resp = http_get(srv.url("/c"));
  for (const char* name : {"x-thing", "X-THING", "X-Thing"}) EXPECT_EQ(resp->header(name).value_or(""), "v1");
  EXPECT_EQ(resp->header("content-type").value_or(""), "text/plain");
  EXPECT_FALSE(resp->header("X-Missing").has_value());
}

TEST_F(NetGet, CompressedBodiesAreDecoded) {
  std::string body;
  // The 5000 lines add up to 48890 bytes: 6 fixed characters per line make 30000, the digits of 0
  // to 4999 another 18890.
  for (int i = 0; i < 5000; ++i) body += "line " + std::to_string(i) + "\n";
  for (std::string enc : {"gzip", "deflate", "br"}) {
    Reply r = text_reply(body);
    r.encoding = enc;
    srv.set("/z", r);
    for (bool stream : {false, true}) {
      GetOptions o;
      o.stream = stream;
      auto resp = http_get(srv.url("/z"), o);
      // The header still names the encoding although the body comes out decoded, so a caller must
      // not decode content() a second time.
      EXPECT_EQ(resp->header("Content-Encoding").value_or(""), enc);
      EXPECT_EQ(resp->content(), body) << enc << " stream=" << stream;
    }
  }
}

TEST_F(NetGet, RedirectsFollowedUnlessAsked) {
  srv.set("/final", text_reply("landed"));
  Reply hop;
  hop.redirect = "/final";
  hop.status = 302;
  hop.body = "moved";  // the body of a followed redirect is not part of the reply
  srv.set("/hop", hop);
  for (int status : {301, 302, 303, 307, 308}) {
    // Each status reuses the hop with its body. If that body leaked into the reply, the text below
    // would not be exactly landed.
    Reply h = hop;
    h.status = status;
    srv.set("/hop", h);
    for (bool stream : {false, true}) {
      GetOptions o;
      o.stream = stream;
      auto followed = http_get(srv.url("/hop"), o);
      EXPECT_EQ(followed->status(), 200) << status;
      EXPECT_EQ(followed->url(), srv.url("/final")) << "stream=" << stream;  // known with the headers
      EXPECT_EQ(followed->text(), "landed");
    }
    // With redirects off the hop itself is the reply: its own status and the Location as the
    // server sent it, still relative.
    for (bool stream : {false, true}) {
      GetOptions o;
      o.allow_redirects = false;
      o.stream = stream;
      auto kept = http_get(srv.url("/hop"), o);
      EXPECT_EQ(kept->status(), status);
      EXPECT_EQ(kept->header("Location").value_or(""), "/final");
    }
  }
}

TEST_F(NetGet, OnlyHttpAndHttpsSchemesAreSpoken) {
  struct Case {
    std::string redirect_to;
    std::string scheme;
  };
  for (const Case& c : {Case{"file:///etc/passwd", "file"}, Case{"ftp://127.0.0.1/x", "ftp"},
                        Case{"gopher://127.0.0.1/x", "gopher"}}) {
    Reply r;
    r.redirect = c.redirect_to;
    srv.set("/bad", r);
    try {
      http_get(srv.url("/bad"));
      ADD_FAILURE() << "redirect to " << c.redirect_to << " followed";
    } catch (const NetError& e) {
      EXPECT_EQ(std::string(e.what()), "unsupported URL scheme: " + c.scheme);
    }
    try {
      http_get(c.redirect_to);
      ADD_FAILURE() << c.redirect_to << " fetched";
    } catch (const NetError& e) {
      EXPECT_EQ(std::string(e.what()), "unsupported URL scheme: " + c.scheme);
    }
  }
  EXPECT_THROW(http_get("no-scheme-here"), NetError);
}

TEST_F(NetGet, TimeoutBoundsEachWaitNotTheTransfer) {
  // 8 KB at 4 KB/s takes about 2 s, longer than the 1 s time-out, with data flowing all along.
  Reply steady = text_reply(std::string(8 * 1024, 'a'));
  steady.rate = 4096;
  srv.set("/steady", steady);
  Reply stall = text_reply(std::string(4096, 'b'));
  // The server sends 1000 of 4096 bytes and then pauses 5 s, well past the 1 s limit set below, so
  // the body cannot complete in time.
  stall.stall = 5;
  stall.stall_after = 1000;
  srv.set("/stall", stall);
  Reply late = text_reply("late");
  late.delay = 5;
  srv.set("/late", late);
  for (bool stream : {false, true}) {
    GetOptions o;
    o.timeout = 1;
    o.stream = stream;
    EXPECT_EQ(http_get(srv.url("/steady"), o)->content().size(), 8u * 1024);
    EXPECT_THROW(http_get(srv.url("/stall"), o)->content(), NetError) << "stream=" << stream;
    // There is no content() call here: even in stream mode, a reply that comes too late makes
    // http_get itself throw.
    EXPECT_THROW(http_get(srv.url("/late"), o), NetError);
  }
}

TEST_F(NetGet, BrokenBodiesFail) {
  std::string body(300000, 'q');
  Reply truncated = text_reply(body);
  truncated.truncate_after = 100000;
  srv.set("/short", truncated);
  Reply reset = text_reply(body);
  reset.reset_after = 100000;
  srv.set("/reset", reset);
  for (const char* path : {"/short", "/reset"}) {
    // Without streaming the body is read inside http_get, so the failure shows there. A streamed
    // reply is returned first and fails while its chunks are read.
    EXPECT_THROW(http_get(srv.url(path)), NetError) << path;
    GetOptions o;
    o.stream = true;
    auto r = http_get(srv.url(path), o);
    std::string chunk;
    std::size_t got = 0;
    try {
      while (r->next_chunk(chunk, 65536)) got += chunk.size();
      ADD_FAILURE() << path << ": broken body read to its end";
    } catch (const NetError&) {
    }
    // Only an upper limit holds: how many of the 100000 bytes reach the caller before the error is
    // left open.
    EXPECT_LE(got, 100000u);
    auto again = http_get(srv.url(path), o);
    EXPECT_THROW(again->content(), NetError);
  }
  // A body whose end is the end of the connection is whole.
  Reply closed = text_reply(body);
  closed.close_delimited = true;
  srv.set("/closed", closed);
  EXPECT_EQ(http_get(srv.url("/closed"))->content(), body);
}

TEST_F(NetGet, StreamedChunksAreBoundedAndComplete) {
  // This is 5243003 bytes, which none of the sizes above 1 divides, so the last chunk is a partial
  // one: 123 bytes for 131072 and 262144, 3 bytes for 1000.
  const std::size_t size = 5 * 1024 * 1024 + 123;
  Reply big;
  big.generated = size;
  srv.set("/big", big);
  for (std::size_t max : {1u, 1000u, 131072u, 262144u}) {
    GetOptions o;
    o.stream = true;
    auto r = http_get(srv.url("/big"), o);
    std::string chunk, all;
    std::size_t chunks = 0;
    // a bounded read: a few chunks of a tiny size, the whole body otherwise
    while ((max > 1 || chunks < 50) && r->next_chunk(chunk, max)) {
      ASSERT_LE(chunk.size(), max);
      ASSERT_GT(chunk.size(), 0u);
      all += chunk;
      ++chunks;
    }
    if (max == 1) {
      EXPECT_EQ(all, testsupport::pattern_bytes(0, 50));
      // The response is closed with most of the body unread, so giving up early has to work too.
      r->close();
      continue;
    }
    EXPECT_EQ(all.size(), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
    EXPECT_TRUE(all == testsupport::pattern_bytes(0, size)) << "bytes differ with chunks of " << max;
    // Rounded-up division: 5243003 bytes in chunks of 131072 make 41 chunks, 40 full and one of
    // 123.
    EXPECT_EQ(chunks, (size + max - 1) / max);  // every chunk but the last is full
    // The end is stable: asking again after the last chunk gives false again, not an error.
    EXPECT_FALSE(r->next_chunk(chunk, max));
  }
}

TEST_F(NetGet, ContentAfterSomeChunksHoldsTheRest) {
  Reply r;
  r.generated = 1000000;
  srv.set("/g", r);
  GetOptions o;
  o.stream = true;
  auto resp = http_get(srv.url("/g"), o);
  std::string chunk;
  ASSERT_TRUE(resp->next_chunk(chunk, 1000));
  // The 1000 bytes taken by next_chunk are gone from the stream, so content() starts at offset
  // 1000 and holds the other 999000.
  EXPECT_EQ(resp->content(), testsupport::pattern_bytes(1000, 999000));
}

TEST_F(NetGet, TransportFailuresThrowWithTheClientsMessage) {
  HttpServer gone;
  std::string url = gone.url("/x");
  gone.stop();
  try {
    http_get(url);
    ADD_FAILURE() << "a closed port answered";
  } catch (const NetError& e) {
    // The first letter is left out so that both Connect and connect match.
    EXPECT_NE(std::string(e.what()).find("onnect"), std::string::npos) << e.what();
  }
}

TEST_F(NetGet, ASlowReaderIsNoTimeout) {
  // The caller takes longer than the time-out between chunks: only waits for data count.
  Reply r;
  r.generated = 3 * 1024 * 1024;
  srv.set("/slowreader", r);
  GetOptions o;
  o.stream = true;
  o.timeout = 1;
  auto resp = http_get(srv.url("/slowreader"), o);
  std::string chunk;
  std::size_t got = 0;
  for (int i = 0; resp->next_chunk(chunk, 1024 * 1024); ++i) {
    got += chunk.size();
    // Two pauses of 1.5 s each exceed the 1 s time-out. The 3 MiB body takes at least three chunks
    // of 1 MiB, so both pauses fall while data is still to be read.
    if (i < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  EXPECT_EQ(got, 3u * 1024 * 1024);
}

TEST_F(NetGet, ChunksOfAWholeBodyAndRepeatedHeaders) {
  Reply r;
  r.body = "abcdefghij";
  r.headers = {{"X-Rep", "a"}, {"X-Rep", "b"}};
  srv.set("/w", r);
  auto resp = http_get(srv.url("/w"));  // not streamed: the body is read first
  // Repeated headers are joined in the order sent, with a comma and a space.
  EXPECT_EQ(resp->header("x-rep").value_or(""), "a, b");
  std::string chunk, all;
  while (resp->next_chunk(chunk, 4)) {
    EXPECT_LE(chunk.size(), 4u);
    all += chunk;
  }
  EXPECT_EQ(all, "abcdefghij");
}

// Windows verifies servers against its own certificate store, revocation checked where the
// revocation servers answer; here libcurl keeps to the distribution's CA bundle.
TEST(TlsTrust, CurlOptionsForEachWayOfTrust) {
  struct Case {
    platform::TlsTrust trust;
    // A long because libcurl takes its SSL options as a long bit mask.
    long bits;
  } cases[] = {
      {{false, false}, 0},
      {{true, false}, CURLSSLOPT_NATIVE_CA},
      {{true, true}, CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT},
  };
  for (const auto& c : cases) EXPECT_EQ(video_dl::_ssl_options(c.trust), c.bits);
#ifdef _WIN32
  EXPECT_EQ(video_dl::_ssl_options(platform::tls_trust()), CURLSSLOPT_NATIVE_CA | CURLSSLOPT_REVOKE_BEST_EFFORT)
      << "Windows verifies against its own store";
#else
  EXPECT_EQ(video_dl::_ssl_options(platform::tls_trust()), 0) << "this system keeps its CA bundle";
#endif
}
