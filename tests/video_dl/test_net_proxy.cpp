// The proxy choice: normalize_proxy, effective_proxy in every mode, the system tables, and GETs
// through real proxies (tinyproxy for HTTP, microsocks for SOCKS5) and through the test server
// acting as an HTTP forward proxy for the media host.
#include <gtest/gtest.h>

#include <unistd.h>

#ifdef _WIN32
// The Windows C runtime's forms (an empty value removes the variable there).
static int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
static int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/system_proxy.h"
#include "support/http_server.h"
#include "support/proxies.h"
#include "video_dl/download_file.h"
#include "video_dl/net.h"

extern char** environ;

using testsupport::HttpServer;
using testsupport::Reply;
using video_dl::effective_proxy;
using video_dl::normalize_proxy;

namespace {

// Clears every *_proxy variable of the test process for the test and puts them back after.
class ProxyEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_net_ = video_dl::NET;
    // This loop only collects. Unsetting a variable here would change the environ array while it
    // is being walked, so the removal waits for the loop below.
    for (char** e = environ; e && *e; ++e) {
      std::string entry(*e);
      std::size_t eq = entry.find('=');
      if (eq == std::string::npos) continue;
      std::string name = entry.substr(0, eq);
      std::string l = name;
      for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The ending is matched without regard to case, and something must stand before it:
      // HTTP_PROXY and no_proxy are taken, a bare _proxy is left alone. The name is kept as
      // spelled, since restoring needs it.
      if (l.size() > 6 && l.compare(l.size() - 6, 6, "_proxy") == 0) saved_env_.emplace_back(name, entry.substr(eq + 1));
    }
    for (const auto& [name, value] : saved_env_) ::unsetenv(name.c_str());
  }
  void TearDown() override {
    // The test's own variables go first and the saved ones come back after. In the other order, a
    // variable that was both set by the test and present before would end up removed. Names listed
    // twice in set_ do no harm.
    for (const auto& name : set_) ::unsetenv(name.c_str());
    for (const auto& [name, value] : saved_env_) ::setenv(name.c_str(), value.c_str(), 1);
    video_dl::NET = saved_net_;
  }
  void env(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
    set_.push_back(name);
  }
  video_dl::NetSetting saved_net_;
  std::vector<std::pair<std::string, std::string>> saved_env_;
  std::vector<std::string> set_;
};

}  // namespace

TEST(NormalizeProxy, Table) {
  struct Case {
    std::optional<std::string_view> in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"  proxy.lan:3128 \n", "http://proxy.lan:3128"},
      {"user:pw@proxy.lan:3128", "http://user:pw@proxy.lan:3128"},
      {"socks://10.0.0.1:1080", "socks5://10.0.0.1:1080"},
      {"socks://u:p@h:1", "socks5://u:p@h:1"},
      {"SOCKS://10.0.0.1:1080", "SOCKS://10.0.0.1:1080"},
      {"socks5h://10.0.0.1:1080", "socks5h://10.0.0.1:1080"},
      {"socks4://10.0.0.1:1080", "socks4://10.0.0.1:1080"},
      {"https://proxy.lan:443", "https://proxy.lan:443"},
      {"http://proxy.lan:3128", "http://proxy.lan:3128"},
      {"weird://anything", "weird://anything"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_proxy(c.in), c.out) << (c.in ? std::string(*c.in) : "(none)");
}

TEST(EnvironmentProxyTable, Table) {
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    // A list of pairs and not a map, so a row can fix the order in which two spellings of one name
    // arrive.
    Env env;
    platform::ProxyTable table;
  };
  // The key is the part before _proxy in lower case, and the value is taken as it is, without
  // adding a scheme. no_proxy becomes the key no, a bare _proxy gives nothing. Of two spellings
  // the one ending in lower-case _proxy decides, and if it is empty the entry goes even though
  // HTTP_PROXY has a value.
  const Case cases[] = {
      {{}, {}},
      {{{"HTTP_PROXY", "a:1"}}, {{"http", "a:1"}}},
      {{{"HTTP_PROXY", "a:1"}, {"http_proxy", "b:2"}}, {{"http", "b:2"}}},
      {{{"http_proxy", "b:2"}, {"HTTP_PROXY", "a:1"}}, {{"http", "b:2"}}},  // lower case wins in any order
      {{{"HTTP_PROXY", "a:1"}, {"http_proxy", ""}}, {}},                    // an empty lower-case one removes
      {{{"HTTPS_PROXY", ""}}, {}},
      {{{"HTTP_proxy", "b:2"}, {"HTTP_PROXY", "a:1"}}, {{"http", "b:2"}}},  // a lower-case ending wins
      {{{"HTTP_PROXY", "a:1"}, {"HTTP_proxy", ""}}, {}},                    // and an empty one removes
      {{{"Https_Proxy", "c:3"}, {"all_proxy", "d:4"}, {"no_proxy", "x"}, {"PATH", "/bin"}},
       {{"https", "c:3"}, {"all", "d:4"}, {"no", "x"}}},
      {{{"socks_proxy", "s:5"}, {"_proxy", "z"}}, {{"socks", "s:5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::proxies_from_environment(c.env), c.table);
}

TEST(InternetSettingsProxyTable, Table) {
  struct Case {
    bool enabled;
    std::string server;
    platform::ProxyTable table;
  };
  const Case cases[] = {
      {false, "p:8080", {}},
      {true, "p:8080", {{"http", "http://p:8080"}, {"https", "http://p:8080"}, {"ftp", "http://p:8080"}}},
      {true, "http=h:1;https=s:2", {{"http", "http://h:1"}, {"https", "http://s:2"}}},
      {true, "https=https://s:2", {{"https", "https://s:2"}}},
      {true, "socks=k:1080", {{"socks", "socks://k:1080"}, {"http", "socks4://k:1080"}, {"https", "socks4://k:1080"}}},
      {true, "http=h:1;socks=k:1080",
       {{"http", "http://h:1"}, {"socks", "socks://k:1080"}, {"https", "socks4://k:1080"}}},
      {true, "socks=socks5://k:1", {{"socks", "socks5://k:1"}, {"http", "socks5://k:1"}, {"https", "socks5://k:1"}}},
      {true, "a:1;b:2", {}},  // entries without a protocol: unusable
  };
  for (const auto& c : cases) EXPECT_EQ(platform::proxies_from_internet_settings(c.enabled, c.server), c.table) << c.server;
}

TEST_F(ProxyEnv, EffectiveProxyFollowsTheMode) {
  struct Case {
    std::string mode;
    std::string custom;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> proxy;
  };
  const std::vector<Case> cases = {
      {"direct", "", {{"https_proxy", "http://s:1"}}, std::nullopt},
      {"direct", "c:1", {}, std::nullopt},
      {"custom", "c:1", {{"https_proxy", "http://s:1"}}, "http://c:1"},
      {"custom", "socks://c:1", {}, "socks5://c:1"},
      {"custom", "   ", {{"https_proxy", "http://s:1"}}, std::nullopt},
      {"system", "c:1", {}, std::nullopt},
      {"system", "", {{"http_proxy", "http://h:1"}}, "http://h:1"},
      {"system", "", {{"http_proxy", "http://h:1"}, {"https_proxy", "http://s:2"}}, "http://s:2"},
      {"system", "", {{"socks_proxy", "k:3"}}, "http://k:3"},
      {"system", "", {{"socks_proxy", "socks://k:3"}}, "socks5://k:3"},
      {"system", "", {{"ftp_proxy", "f:4"}, {"no_proxy", "*"}}, std::nullopt},
      {"system", "", {{"HTTP_PROXY", "big:1"}}, "http://big:1"},
      {"anything", "c:1", {{"http_proxy", "h:1"}}, "http://h:1"},
      {"", "", {{"https_proxy", "s:1"}}, "http://s:1"},
  };
  for (const auto& c : cases) {
    // The fixture lives through the whole table, so variables of the row before must go first;
    // otherwise https_proxy from row one would win in later system rows.
    for (const auto& name : set_) ::unsetenv(name.c_str());
    set_.clear();
    for (const auto& [k, v] : c.env) env(k, v);
    video_dl::NET.mode = c.mode;
    video_dl::NET.custom = c.custom;
    EXPECT_EQ(effective_proxy(), c.proxy) << "mode '" << c.mode << "' custom '" << c.custom << "'";
  }
}

// --- GETs through real proxies -------------------------------------------------------------

TEST_F(ProxyEnv, HttpGetGoesThroughTinyproxy) {
  HttpServer srv;
  Reply r;
  r.body = "via proxy";
  srv.set("/t", r);
  testsupport::Tinyproxy tp;
  video_dl::NET.mode = "custom";
  video_dl::NET.custom = tp.authority();  // no scheme: an HTTP proxy
  auto resp = video_dl::http_get(srv.url("/t"));
  EXPECT_EQ(resp->status(), 200);
  EXPECT_EQ(resp->text(), "via proxy");
  // The body alone would look the same on a direct GET. The proxy's log proves the route: a
  // request to an HTTP proxy names the full URL in its first line.
  EXPECT_NE(tp.log().find("GET " + srv.url("/t") + " HTTP/1.1"), std::string::npos) << tp.log();
  // the download headers arrive through the proxy
  auto seen = srv.requests_to("/t");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("User-Agent").value_or(""), video_dl::UA);
}

TEST_F(ProxyEnv, TestServerActsAsForwardProxyForTheMediaHost) {
  HttpServer proxy;
  Reply v;
  v.generated = 700000;
  v.content_type = "video/mp4";
  // The full URL is the key, since a forward proxy is asked for whole URLs. The media host is not
  // contacted: its name goes to the test server inside the request.
  proxy.set("http://v1.pinimg.com/videos/x.mp4", v);
  video_dl::NET.mode = "custom";
  video_dl::NET.custom = proxy.authority();
  auto dir = std::filesystem::temp_directory_path() / ("proxyfwd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string out = (dir / "x.mp4").string();
  video_dl::download_file("http://v1.pinimg.com/videos/x.mp4", out);
  {
    std::ifstream f(out, std::ios::binary);  // closed before the folder goes (Windows insists)
    std::string saved((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(saved == testsupport::pattern_bytes(0, 700000));
  }
  std::filesystem::remove_all(dir);
  auto seen = proxy.requests_to("http://v1.pinimg.com/videos/x.mp4");
  // The count depends on the size: 700000 bytes are fetched in two ranges here, while 1572864
  // bytes take six in RangedDownloadThroughSocks.
  ASSERT_EQ(seen.size(), 3u);  // probe and two ranges
  for (const auto& q : seen) {
    EXPECT_TRUE(q.absolute_form);
    EXPECT_EQ(q.target, "http://v1.pinimg.com/videos/x.mp4");
  }
}

TEST_F(ProxyEnv, HttpGetGoesThroughMicrosocks) {
  HttpServer srv;
  Reply r;
  r.body = "socks";
  srv.set("/s", r);
  struct Case {
    std::string typed;  // what the user puts in the custom box
    bool works;
  };
  testsupport::Microsocks open_socks;
  // This one demands a user name and a password, so the last rows cover right, wrong and absent
  // credentials.
  testsupport::Microsocks locked("boardlift", "s3cret");
  const std::vector<Case> cases = {
      {"socks://" + open_socks.authority(), true},
      {"socks5://" + open_socks.authority(), true},
      {"socks5h://" + open_socks.authority(), true},
      {"socks://boardlift:s3cret@" + locked.authority(), true},
      {"socks://boardlift:wrong@" + locked.authority(), false},
      {"socks://" + locked.authority(), false},
  };
  video_dl::NET.mode = "custom";
  for (const auto& c : cases) {
    srv.clear_log();
    video_dl::NET.custom = c.typed;
    if (c.works) {
      auto resp = video_dl::http_get(srv.url("/s"));
      EXPECT_EQ(resp->text(), "socks") << c.typed;
      EXPECT_EQ(srv.count("/s"), 1u);
    } else {
      EXPECT_THROW(video_dl::http_get(srv.url("/s")), video_dl::NetError) << c.typed;
      // Zero requests show that a refused proxy does not lead to a direct attempt.
      EXPECT_EQ(srv.count("/s"), 0u) << c.typed;
    }
  }
  // the proxy is the route: without it the same GET fails and the server sees nothing
  video_dl::NET.custom = "socks://" + open_socks.authority();
  open_socks.stop();
  srv.clear_log();
  EXPECT_THROW(video_dl::http_get(srv.url("/s")), video_dl::NetError);
  EXPECT_EQ(srv.count("/s"), 0u);
}

TEST_F(ProxyEnv, RangedDownloadThroughSocks) {
  HttpServer srv;
  Reply v;
  v.generated = 1572864;
  srv.set("/v.mp4", v);
  testsupport::Microsocks socks;
  video_dl::NET.mode = "custom";
  video_dl::NET.custom = socks.url();
  auto dir = std::filesystem::temp_directory_path() / ("proxysocks-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string out = (dir / "v.mp4").string();
  video_dl::download_file(srv.url("/v.mp4"), out);
  EXPECT_EQ(std::filesystem::file_size(out), 1572864u);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(srv.count("/v.mp4"), 7u);  // probe and six ranges
  socks.stop();
  EXPECT_ANY_THROW(video_dl::probe(srv.url("/v.mp4")));
}

TEST_F(ProxyEnv, SystemModeReadsTheProxyAnewForEveryGet) {
  HttpServer srv;
  Reply r;
  r.body = "x";
  srv.set("/sys", r);
  testsupport::Tinyproxy tp;
  video_dl::NET.mode = "system";
  video_dl::http_get(srv.url("/sys"));
  EXPECT_EQ(tp.log().find("GET " + srv.url("/sys")), std::string::npos);  // direct
  // Nothing in NET changes between the two GETs. A proxy looked up once and remembered would miss
  // this variable.
  env("http_proxy", tp.url());
  video_dl::http_get(srv.url("/sys"));
  EXPECT_NE(tp.log().find("GET " + srv.url("/sys")), std::string::npos) << tp.log();  // through the proxy
  EXPECT_EQ(srv.count("/sys"), 2u);
}

TEST_F(ProxyEnv, CurlsOwnProxyVariablesNeverApply) {
  // A direct choice ignores every proxy variable, and no_proxy never exempts a host from the
  // chosen proxy.
  HttpServer srv;
  Reply r;
  r.body = "x";
  srv.set("/n", r);
  testsupport::Tinyproxy tp;
  env("http_proxy", "http://127.0.0.1:1");  // a dead proxy: using it would fail the GET
  env("ALL_PROXY", "http://127.0.0.1:1");
  video_dl::NET.mode = "direct";
  EXPECT_EQ(video_dl::http_get(srv.url("/n"))->status(), 200);
  // The list names the test server's own address in several ways, so curl would skip the proxy if
  // it read the variable; the log entry below shows it did not.
  env("no_proxy", "127.0.0.1,localhost,*");
  video_dl::NET.mode = "custom";
  video_dl::NET.custom = tp.url();
  EXPECT_EQ(video_dl::http_get(srv.url("/n"))->status(), 200);
  EXPECT_NE(tp.log().find("GET " + srv.url("/n")), std::string::npos);
}

TEST_F(ProxyEnv, UnreachableProxyFailsTheGet) {
  HttpServer srv;
  srv.set("/u", Reply{});
  int dead = testsupport::free_port();
  video_dl::NET.mode = "custom";
  for (std::string typed : {"127.0.0.1:" + std::to_string(dead), "socks://127.0.0.1:" + std::to_string(dead),
                            "weird://127.0.0.1:" + std::to_string(srv.port()), std::string("http://[bad")}) {
    video_dl::NET.custom = typed;
    EXPECT_THROW(video_dl::http_get(srv.url("/u")), video_dl::NetError) << typed;
  }
  EXPECT_EQ(srv.count("/u"), 0u);
}

TEST_F(ProxyEnv, TlsIsVerifiedDirectAndThroughTheProxyTunnel) {
  testsupport::SelfSignedTlsServer tls;
  testsupport::Tinyproxy tp;
  for (std::string mode : {"direct", "custom"}) {
    video_dl::NET.mode = mode;
    // Set in both rounds but used only in custom mode. The server must be refused either way; the
    // tunnel entry in the log comes from the second round.
    video_dl::NET.custom = tp.url();
    try {
      video_dl::http_get(tls.url());
      ADD_FAILURE() << "a self-signed certificate was accepted (" << mode << ")";
    } catch (const video_dl::NetError& e) {
      // The word certificate separates a failed verification from other errors, such as a
      // connection that was never made.
      EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
  }
  // through the proxy, TLS runs end to end inside a CONNECT tunnel
  EXPECT_NE(tp.log().find("CONNECT " + tls.authority()), std::string::npos) << tp.log();
}
