// Reading HLS playlists: attribute lists, URI resolution and the choice of variant.
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "test_hls_fixture.h"
#include "video_dl/hls.h"

using video_dl::best_hls_variant;
using video_dl::parse_attrs;

namespace {

// Runs playlist reading on three levels: parse_attrs on a bare attribute list, _resolve_uri
// against one fixed playlist address, and best_hls_variant on a body fetched from a local HTTP
// server. The table tests pair a case struct with one TEST_P body, and the case's name field
// labels both the test and its failure output. Tests that use the server set NET to direct for
// their scope, store the reply under a path and then ask for that path, because the reply has to
// be in place before the fetch. The separate tests at the end cover addresses outside the
// playlist's folder, an error page, malformed tags and a refused connection.
struct AttrCase {
  const char* name;
  const char* text;
  // Compared as a whole map, so an extra or missing name fails too; the order of attributes in the
  // text plays no part.
  std::map<std::string, std::string> want;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AttrCase; without it a failure would show the struct as raw bytes.
void PrintTo(const AttrCase& c, std::ostream* os) { *os << c.name; }


class ParseAttrs : public testing::TestWithParam<AttrCase> {};

TEST_P(ParseAttrs, Reads) { EXPECT_EQ(parse_attrs(GetParam().text), GetParam().want); }

// A comma inside quotes belongs to the value, while an unclosed quote gives no such cover:
// URI="a,b ends at the comma, yields a, and the leftover b has no equals sign and adds nothing.
// Blanks before a name are dropped but those after an unquoted value stay, hence "AUDIO " with its
// space. An empty value still makes an entry. The name field becomes part of the test name, so it
// must be unique here and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAttrs,
    testing::Values(
        AttrCase{"plain", "BANDWIDTH=800000,RESOLUTION=1280x720",
                 {{"BANDWIDTH", "800000"}, {"RESOLUTION", "1280x720"}}},
        AttrCase{"quoted_comma", R"(CODECS="avc1.4d401f,mp4a.40.2",AUDIO="aud")",
                 {{"CODECS", "avc1.4d401f,mp4a.40.2"}, {"AUDIO", "aud"}}},
        AttrCase{"empty_value", "URI=,NAME=x", {{"URI", ""}, {"NAME", "x"}}},
        AttrCase{"lower_case_names_skipped", "bandwidth=1,BANDWIDTH=2", {{"BANDWIDTH", "2"}}},
        AttrCase{"spaces_and_stray_commas", " , TYPE=AUDIO ,, DEFAULT=YES",
                 {{"TYPE", "AUDIO "}, {"DEFAULT", "YES"}}},
        AttrCase{"repeat_replaces", "A=1,A=2", {{"A", "2"}}},
        AttrCase{"unclosed_quote", R"(URI="a,b)", {{"URI", "a"}}},
        AttrCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResolveCase {
  const char* name;
  const char* ref;
  const char* want;
};
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }


class ResolveUri : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveUri, AgainstPlaylist) {
  // The base has both a folder and a query, so a reference with a path must lose ?t=1 as well as
  // the file name: ../b/1.ts leaves /hls/a/ and becomes /hls/b/1.ts.
  EXPECT_EQ(video_dl::_resolve_uri("https://v.example/hls/a/master.m3u8?t=1", GetParam().ref),
            GetParam().want);
}

// network_path takes just the scheme from the base, and query_only keeps the file name but swaps
// the query. absolute_kept must come back character for character, with %7E still encoded and http
// not turned into https.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveUri,
    testing::Values(ResolveCase{"bare_name", "720p.m3u8", "https://v.example/hls/a/720p.m3u8"},
                    ResolveCase{"sub_folder", "v/1.ts", "https://v.example/hls/a/v/1.ts"},
                    ResolveCase{"parent", "../b/1.ts", "https://v.example/hls/b/1.ts"},
                    ResolveCase{"host_path", "/x/1.ts", "https://v.example/x/1.ts"},
                    ResolveCase{"network_path", "//cdn.example/1.ts", "https://cdn.example/1.ts"},
                    ResolveCase{"query_only", "?t=2", "https://v.example/hls/a/master.m3u8?t=2"},
                    ResolveCase{"absolute_kept", "http://other.example/A%7E/x.ts?q=1",
                                "http://other.example/A%7E/x.ts?q=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// A served playlist, read by best_hls_variant.
struct VariantCase {
  const char* name;
  const char* playlist;
  const char* want_uri;            // relative to the server's /p/ folder; "" = the playlist itself
  // nullopt demands that no audio address is set at all, which differs from an empty string.
  std::optional<std::string> want_audio;  // likewise
  // 0 where no height was read, as for a media playlist or a variant without RESOLUTION.
  long long want_height;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }


// GoogleTest builds a new fixture for each case, so no reply or NET setting carries over from one
// playlist to the next.
class BestVariant : public testing::TestWithParam<VariantCase> {
 protected:
  void SetUp() override { net_ = std::make_unique<hlstest::NetScope>("direct"); }
  // Declared before srv_ and so destroyed after it: the server is gone before the old NET setting
  // returns.
  std::unique_ptr<hlstest::NetScope> net_;
  testsupport::HttpServer srv_;
};

TEST_P(BestVariant, Chooses) {
  const auto& c = GetParam();
  testsupport::Reply r;
  r.body = c.playlist;
  r.content_type = "application/vnd.apple.mpegurl";
  srv_.set("/p/master.m3u8", r);
  const std::string url = srv_.url("/p/master.m3u8");
  const auto v = best_hls_variant(url);
  // The test on the first character picks the expectation: "720b.m3u8" becomes the server's
  // /p/720b.m3u8, while "" expects the very address that was asked for.
  EXPECT_EQ(v.url, *c.want_uri ? srv_.url("/p/") + c.want_uri : url);
  if (c.want_audio) {
    // ASSERT leaves the test here when there is no audio address, so the next line does not
    // dereference an empty optional.
    ASSERT_TRUE(v.audio_url);
    EXPECT_EQ(*v.audio_url, srv_.url("/p/") + *c.want_audio);
  } else {
    // The streamed value is evaluated only when the check fails, which is exactly when audio_url
    // holds something.
    EXPECT_FALSE(v.audio_url) << *v.audio_url;
  }
  EXPECT_EQ(v.height, c.want_height);
}

// Height decides before bandwidth: 360 lines at 9000000 lose to both 720 entries, then 2000000
// beats 1000000, and a full tie keeps the first. For audio, the last DEFAULT=YES rendition of the
// group wins, otherwise its first, and media tags may follow the variant. Renditions with a
// missing or empty URI do not count. The line after a variant tag is its URI whatever it holds, so
// a second tag there becomes a fragment of the master's address and its 360 lines are not
// considered. The 30-digit bandwidth must still compare as larger than 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestVariant,
    testing::Values(
        VariantCase{"media_playlist", "#EXTM3U\n#EXTINF:1,\nseg0.ts\n", "", std::nullopt, 0},
        VariantCase{"height_then_bandwidth",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=9000000,RESOLUTION=640x360\n360.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=1280x720\n720a.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\n720b.m3u8\n",
                    "720b.m3u8", std::nullopt, 720},
        VariantCase{"tie_keeps_first",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=5,RESOLUTION=10x20\r\nfirst.m3u8\r\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=5,RESOLUTION=10x20\r\nsecond.m3u8\r\n",
                    "first.m3u8", std::nullopt, 20},
        VariantCase{"no_resolution_loses",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=900\nbig.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=100,RESOLUTION=2x144\nsmall.m3u8\n",
                    "small.m3u8", std::nullopt, 144},
        VariantCase{"no_resolution_bandwidth_wins",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=100\nlow.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=900\nhigh.m3u8\n",
                    "high.m3u8", std::nullopt, 0},
        VariantCase{"capital_x_is_no_height",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=100,RESOLUTION=1920X1080\nbig.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x144\nsmall.m3u8\n",
                    "small.m3u8", std::nullopt, 144},
        VariantCase{"tag_on_last_line_ignored",
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x720", "", std::nullopt,
                    0},
        VariantCase{"audio_default_yes_wins",
                    "#EXTM3U\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"A\",URI=\"a.m3u8\"\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"B\",DEFAULT=YES,URI=\"b.m3u8\"\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"C\",DEFAULT=NO,URI=\"c.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x240,AUDIO=\"a\"\nv.m3u8\n",
                    "v.m3u8", "b.m3u8", 240},
        VariantCase{"audio_last_default_yes",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x240,AUDIO=\"a\"\nv.m3u8\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",DEFAULT=YES,URI=\"aud/a.m3u8\"\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",DEFAULT=YES,URI=\"aud/b.m3u8\"\n",
                    "v.m3u8", "aud/b.m3u8", 240},
        VariantCase{"audio_first_without_default",
                    "#EXTM3U\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"a.m3u8\"\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"b.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n",
                    "v.m3u8", "a.m3u8", 0},
        VariantCase{"audio_group_without_rendition",
                    "#EXTM3U\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"a.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"zzz\"\nv.m3u8\n",
                    "v.m3u8", std::nullopt, 0},
        VariantCase{"audio_without_group_ids",
                    "#EXTM3U\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"/p/x/a.m3u8\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
                    "v.m3u8", "x/a.m3u8", 0},
        VariantCase{"rendition_without_uri_skipped",
                    "#EXTM3U\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",DEFAULT=YES\n"
                    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"\"\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n",
                    "v.m3u8", std::nullopt, 0},
        VariantCase{"every_unicode_line_break_ends_a_line",
                    "#EXTM3U\f#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x360\xe2\x80\xa8low.m3u8\v"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x720\xc2\x85high.m3u8\xe2\x80\xa9",
                    "high.m3u8", std::nullopt, 720},
        VariantCase{"bandwidth_beyond_64_bits_is_a_number",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=5,RESOLUTION=2x480\nlow.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=123456789012345678901234567890,RESOLUTION=2x480\nhigh.m3u8\n",
                    "high.m3u8", std::nullopt, 480},
        VariantCase{"tag_after_a_variant_is_its_uri_fragment",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x720\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x360\nv.m3u8\n",
                    "master.m3u8#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x360", std::nullopt, 720},
        VariantCase{"blank_uri_line_is_the_playlist",
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x480\n   \n", "",
                    std::nullopt, 480}),
    [](const auto& info) { return std::string(info.param.name); });

// The playlist sits two folders deep so that a host-relative URI wrongly joined to its folder
// would show. The blanks around /root/v.m3u8 must be trimmed before it is resolved.
TEST(BestVariantUris, AbsoluteAndHostRelativeUris) {
  hlstest::NetScope net("direct");
  testsupport::HttpServer srv;
  testsupport::Reply r;
  r.body =
      "#EXTM3U\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"http://cdn.example/a/x.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x720,AUDIO=\"a\"\n  /root/v.m3u8  \n";
  srv.set("/deep/dir/m.m3u8", r);
  const auto v = best_hls_variant(srv.url("/deep/dir/m.m3u8"));
  EXPECT_EQ(v.url, srv.url("/root/v.m3u8"));
  // value_or turns a missing audio address into an ordinary mismatch instead of a dereference of
  // an empty optional.
  EXPECT_EQ(v.audio_url.value_or(""), "http://cdn.example/a/x.m3u8");
}

// The 404 status raises nothing here: the page names no variant, so the requested address comes
// back unchanged. hls_segments differs and treats a playlist answered with 404 as a failure.
TEST(BestVariantUris, ErrorPageIsAMediaPlaylist) {
  hlstest::NetScope net("direct");
  testsupport::HttpServer srv;  // nothing set: 404 with an HTML page
  const std::string url = srv.url("/missing.m3u8");
  const auto v = best_hls_variant(url);
  EXPECT_EQ(v.url, url);
  EXPECT_FALSE(v.audio_url);
  EXPECT_EQ(v.height, 0);
}

TEST(BestVariantFailures, MalformedTagsAndNumbers) {
  hlstest::NetScope net("direct");
  testsupport::HttpServer srv;
  // In order: no digits after the x, letters after it, a bandwidth that is no number, a variant
  // tag without its colon, and a media tag without one, which fails even though a sound variant
  // follows. Compare 1920X1080 in the table above: with a capital X the value counts as no height
  // and does not throw.
  const char* bad[] = {
      "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1280x\nv.m3u8\n",
      "#EXTM3U\n#EXT-X-STREAM-INF:RESOLUTION=1280xabc\nv.m3u8\n",
      "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=fast\nv.m3u8\n",
      "#EXTM3U\n#EXT-X-STREAM-INF\nv.m3u8\n",
      "#EXTM3U\n#EXT-X-MEDIA TYPE=AUDIO\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
  };
  for (const char* body : bad) {
    testsupport::Reply r;
    r.body = body;
    srv.set("/m.m3u8", r);
    // The body is streamed to show which playlist failed to throw; EXPECT lets the remaining ones
    // run.
    EXPECT_THROW(best_hls_variant(srv.url("/m.m3u8")), std::runtime_error) << body;
  }
}

TEST(BestVariantFailures, RefusedConnectionIsPassedOn) {
  hlstest::NetScope net("direct");
  int port;
  {
    // The server lives only for this block. Its destructor closes the port just handed out, which
    // leaves a local address where a connection should be refused.
    testsupport::HttpServer gone;
    port = gone.port();
  }
  // Expects NetError itself, not just the std::runtime_error of the malformed playlists, so a
  // caller can tell a failed connection from bad content.
  EXPECT_THROW(best_hls_variant("http://127.0.0.1:" + std::to_string(port) + "/m.m3u8"),
               video_dl::NetError);
}

}  // namespace
