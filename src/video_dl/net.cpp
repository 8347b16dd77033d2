#include "video_dl/net.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>

#include "platform/system_proxy.h"

namespace video_dl {

NetSetting NET;

const std::string UA =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0 Safari/537.36";
const std::string REFERER = "https://www.pinterest.com/";
const Headers HEADERS = {{"User-Agent", UA}, {"Referer", REFERER}};

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// libcurl's global state, set up once before the first handle.
void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string curl_own_user_agent() {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  return std::string("curl/") + (v && v->version ? v->version : LIBCURL_VERSION);
}

// The scheme of url, lower-cased, or "" when it has none.
std::string scheme_of(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(std::string(url.substr(0, colon)));
}

std::string status_reason_from_line(const std::string& line) {
  // "HTTP/1.1 404 Not Found" -> "Not Found"
  std::size_t a = line.find(' ');
  if (a == std::string::npos) return {};
  std::size_t b = line.find(' ', a + 1);
  if (b == std::string::npos) return {};
  return std::string(trim(line.substr(b + 1)));
}

// ISO-8859-1 bytes as UTF-8.
std::string latin1_to_utf8(const std::string& s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

long _ssl_options(const platform::TlsTrust& trust) {
  long bits = 0;
  if (trust.native_ca) bits |= CURLSSLOPT_NATIVE_CA;
  if (trust.revoke_best_effort) bits |= CURLSSLOPT_REVOKE_BEST_EFFORT;
  return bits;
}

std::optional<std::string> normalize_proxy(std::optional<std::string_view> p) {
  std::string s(trim(p.value_or(std::string_view{})));
  if (s.empty()) return std::nullopt;
  if (s.find("://") == std::string::npos) s = "http://" + s;
  if (s.rfind("socks://", 0) == 0) s = "socks5://" + s.substr(8);
  return s;
}

NetSetting JobContext::setting() const { return net ? *net : NET; }

std::optional<std::string> effective_proxy() { return effective_proxy(NET); }

std::optional<std::string> effective_proxy(const NetSetting& net) {
  const std::string& mode = net.mode;
  if (mode == "direct") return std::nullopt;
  if (mode == "custom") return normalize_proxy(net.custom);
  std::map<std::string, std::string> table;
  try {
    table = platform::system_proxies();
  } catch (...) {
    return std::nullopt;  // unreadable settings: no system proxy
  }
  for (const char* key : {"https", "http", "socks"}) {
    auto it = table.find(key);
    if (it != table.end() && !it->second.empty()) return normalize_proxy(it->second);
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The reply: one easy handle driven by its own multi handle, so that a streamed body is pulled
// only as fast as the caller reads it. The write callback pauses the transfer once the chunk in
// hand is full, so at most the chunk plus one network read of the body is held in memory.

struct Response::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* header_list = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string url;
  std::string effective_url;
  bool follow = true;

  // header phase
  Headers headers;           // of the reply block being received (the final one in the end)
  std::string status_line;
  int block_status = 0;
  bool block_has_location = false;
  bool headers_done = false;
  int status = 0;
  std::string reason;

  // body
  std::string* sink = nullptr;  // the chunk being filled by next_chunk
  std::size_t want = 0;
  std::string spill;            // body bytes received beyond the chunk in hand
  std::size_t spill_off = 0;
  bool unbounded = false;       // content(): keep everything
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::string body;             // content()
  bool body_read = false;       // the whole body is in `body`
  std::size_t body_off = 0;     // next_chunk's position in `body`
  bool closed = false;

  // The job's stop test; true ends the transfer from libcurl's progress callback.
  const StopTest* stop = nullptr;
  bool stopped = false;

  // Watchdog of the time-out: the longest wait for data while the caller waits on us.
  double timeout = 20;
  std::chrono::steady_clock::time_point last_data;

  ~Impl() { cleanup(); }

  void cleanup() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (header_list) curl_slist_free_all(header_list);
    easy = nullptr;
    multi = nullptr;
    header_list = nullptr;
  }

  std::size_t spill_size() const { return spill.size() - spill_off; }

  // libcurl asks this at every turn of the transfer, connecting and waiting included.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<Impl*>(self);
    if (r->stop && *r->stop && (*r->stop)()) {
      r->stopped = true;
      return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
  }

  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* r = static_cast<Impl*>(self);
    r->last_data = std::chrono::steady_clock::now();
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {  // a new reply block starts
      r->headers.clear();
      r->status_line = line;
      r->block_has_location = false;
      std::size_t sp = line.find(' ');
      r->block_status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
    } else if (line.empty()) {  // end of a block
      int s = r->block_status;
      bool interim = s >= 100 && s < 200;
      bool followed = r->follow && r->block_has_location && s >= 300 && s < 400 && s != 304;
      if (!interim && !followed) r->mark_headers_done();
    } else if (line[0] == ' ' || line[0] == '\t') {  // folded continuation
      if (!r->headers.empty()) r->headers.back().second += " " + std::string(trim(line));
    } else {
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        if (iequals(name, "Location")) r->block_has_location = true;
        r->headers.emplace_back(name, std::string(trim(std::string_view(line).substr(colon + 1))));
      }
    }
    return size * n;
  }

  void mark_headers_done() {
    if (headers_done) return;
    headers_done = true;
    status = block_status;
    reason = status_line_reason();
    // the URL of the final reply, for url() and the status failure of a streamed reply
    char* eff = nullptr;
    if (easy && curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) effective_url = eff;
  }
  std::string status_line_reason() const { return status_reason_from_line(status_line); }

  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* r = static_cast<Impl*>(self);
    std::size_t len = size * n;
    r->last_data = std::chrono::steady_clock::now();
    r->mark_headers_done();
    if (r->unbounded) {
      r->body.append(data, len);
      return len;
    }
    if (r->sink && r->sink->size() < r->want) {
      std::size_t take = std::min(len, r->want - r->sink->size());
      r->sink->append(data, take);
      if (take < len) r->spill.append(data + take, len - take);
      return len;
    }
    if (r->spill_size() > 0) {  // nothing asked for yet, or the chunk is full: wait
      r->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    r->spill.append(data, len);
    return len;
  }

  // Runs the transfer until it has made progress; false when it has ended.
  void step() {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      done = true;
      result = CURLE_FAILED_INIT;
      std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
      return;
    }
    collect();
    if (done || paused) return;
    if (sink && sink->size() >= want) return;
    curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    mc = curl_multi_perform(multi, &running);
    collect();
    if (!done && !paused) {
      std::chrono::duration<double> quiet = std::chrono::steady_clock::now() - last_data;
      if (quiet.count() > timeout) {
        done = true;
        result = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(errbuf, sizeof errbuf, "Operation timed out: no data received for %g seconds", timeout);
      }
    }
  }

  // The caller starts waiting: only the time spent waiting counts against the time-out.
  void start_wait() { last_data = std::chrono::steady_clock::now(); }

  void collect() {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg == CURLMSG_DONE) {
        done = true;
        result = m->data.result;
        mark_headers_done();
        char* eff = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) effective_url = eff;
      }
    }
  }

  void resume() {
    if (paused && !done) {
      paused = false;
      start_wait();
      // may deliver the held data at once; a failure here has dropped that data, so the
      // transfer must not go on as if the body were whole
      CURLcode rc = curl_easy_pause(easy, CURLPAUSE_CONT);
      if (rc != CURLE_OK) {
        done = true;
        result = rc;
        if (!errbuf[0]) std::snprintf(errbuf, sizeof errbuf, "%s", curl_easy_strerror(rc));
      }
    }
  }

  std::string error_message() const {
    if (stopped) return "stopped";
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
      char* redirect = nullptr;
      std::string target = effective_url;
      if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) target = redirect;
      std::string s = scheme_of(target);
      if (!s.empty() && s != "http" && s != "https") return "unsupported URL scheme: " + s;
    }
    std::string msg = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r')) msg.pop_back();
    return msg;
  }

  [[noreturn]] void fail() { throw NetError(error_message()); }

  // Fills chunk with up to max bytes of the body.
  bool next(std::string& chunk, std::size_t max) {
    chunk.clear();
    if (max == 0) max = 1;
    if (closed) return false;
    if (body_read) {  // the whole body is in hand (not streamed, or content() was called)
      if (body_off >= body.size()) return false;
      chunk.assign(body, body_off, max);
      body_off += chunk.size();
      return true;
    }
    std::size_t have = std::min(max, spill_size());
    chunk.append(spill, spill_off, have);
    spill_off += have;
    if (spill_off == spill.size()) {
      spill.clear();
      spill_off = 0;
    }
    sink = &chunk;
    want = max;
    start_wait();
    while (chunk.size() < max && !done) {
      resume();
      if (chunk.size() >= max || done) break;
      step();
    }
    sink = nullptr;
    // what arrived beyond the chunk stays in spill for the next call
    if (!chunk.empty()) return true;
    if (done && result != CURLE_OK) fail();
    return false;
  }
};

Response::Response(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Response::~Response() = default;

int Response::status() const { return impl_->status; }
bool Response::ok() const { return impl_->status < 400; }
const std::string& Response::url() const {
  return impl_->effective_url.empty() ? impl_->url : impl_->effective_url;
}
const Headers& Response::headers() const { return impl_->headers; }

void Response::raise_for_status() const {
  int s = impl_->status;
  if (s < 400 || s >= 600) return;
  std::string kind = s < 500 ? "Client Error" : "Server Error";
  std::string reason = impl_->reason.empty() ? "" : " " + impl_->reason;
  throw NetError(std::to_string(s) + " " + kind + ":" + reason + " for url: " + url());
}

std::optional<std::string> Response::header(std::string_view name) const {
  std::optional<std::string> found;  // repeated headers are joined with ", "
  for (const auto& [k, v] : impl_->headers)
    if (iequals(k, name)) found = found ? *found + ", " + v : v;
  return found;
}

const std::string& Response::content() {
  Impl& r = *impl_;
  if (r.body_read || r.closed) return r.body;
  // the rest of a streamed body, after what the caller has not taken yet
  std::string rest = r.spill.substr(r.spill_off);
  r.spill.clear();
  r.spill_off = 0;
  r.body = std::move(rest) + r.body;
  r.unbounded = true;
  r.start_wait();
  while (!r.done) {
    r.resume();
    if (r.done) break;
    r.step();
  }
  r.body_read = true;
  if (r.result != CURLE_OK) r.fail();
  return r.body;
}

std::string Response::text() {
  const std::string& b = content();
  auto ct = header("Content-Type");
  if (ct) {
    std::string l = lower(*ct);
    std::size_t at = l.find("charset=");
    if (at != std::string::npos) {
      std::string cs(trim(l.substr(at + 8)));
      cs = cs.substr(0, cs.find(';'));
      if (!cs.empty() && (cs.front() == '"' || cs.front() == '\'')) cs = cs.substr(1, cs.size() - 2);
      if (cs == "iso-8859-1" || cs == "latin1" || cs == "latin-1" || cs == "iso8859-1") return latin1_to_utf8(b);
    }
  }
  return b;
}

bool Response::next_chunk(std::string& chunk, std::size_t max) { return impl_->next(chunk, max); }

void Response::close() {
  impl_->closed = true;
  impl_->cleanup();
}

std::unique_ptr<Response> http_get(const std::string& url, const GetOptions& opts) {
  std::string scheme = scheme_of(url);
  if (scheme.empty()) throw NetError("invalid URL (no scheme): " + url);
  if (scheme != "http" && scheme != "https") throw NetError("unsupported URL scheme: " + scheme);
  curl_init_once();

  auto impl = std::make_unique<Response::Impl>();
  Response::Impl& r = *impl;
  r.url = url;
  r.follow = opts.allow_redirects;
  r.easy = curl_easy_init();
  r.multi = curl_multi_init();
  if (!r.easy || !r.multi) throw NetError("cannot create an HTTP client");
  CURL* e = r.easy;
  // Every option is checked: one that libcurl refuses (an older library, a URL or proxy text it
  // will not take) must fail the GET, not leave the request without it.
  CURLcode set_rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    CURLcode rc = curl_easy_setopt(e, option, value);
    if (set_rc == CURLE_OK) set_rc = rc;
  };

  set(CURLOPT_ERRORBUFFER, r.errbuf);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Windows: the system's certificate store, revocation checked where it can be
  static const long ssl_bits = _ssl_options(platform::tls_trust());
  if (ssl_bits) set(CURLOPT_SSL_OPTIONS, ssl_bits);
  set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
  set(CURLOPT_FOLLOWLOCATION, opts.allow_redirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, 30L);
  set(CURLOPT_BUFFERSIZE, 256L * 1024L);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // HTTP/1.1 on TLS too: every GET has a connection of its own, so HTTP/2 would bring nothing,
  // while a streamed body pauses the transfer at every chunk, and pausing an HTTP/2 stream has
  // stalled transfers in some libcurl releases.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

  // The proxy of the user's choice, never curl's own environment lookup: "" is a direct line,
  // and an empty no-proxy list keeps no_proxy from exempting any host.
  std::optional<std::string> proxy = opts.job && opts.job->net ? effective_proxy(*opts.job->net) : effective_proxy();
  set(CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  set(CURLOPT_NOPROXY, "");

  // The time-out bounds the connection and every wait for data, not the whole transfer.
  double timeout = opts.timeout > 0 ? opts.timeout : 20;
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(timeout * 1000)));
  set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  set(CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(timeout))));

  const Headers& hs = opts.headers ? *opts.headers : HEADERS;
  bool has_ua = false;
  for (const auto& [k, v] : hs) {
    if (iequals(k, "User-Agent")) has_ua = true;
    std::string line = std::string(trim(v)).empty() ? k + ";" : k + ": " + v;  // "Name;" sends it empty
    curl_slist* longer = curl_slist_append(r.header_list, line.c_str());
    if (!longer) throw NetError("cannot set up the request: out of memory");  // the list so far stays owned
    r.header_list = longer;
  }
  if (r.header_list) set(CURLOPT_HTTPHEADER, r.header_list);
  static const std::string own_ua = curl_own_user_agent();
  if (!has_ua) set(CURLOPT_USERAGENT, own_ua.c_str());

  set(CURLOPT_HEADERFUNCTION, &Response::Impl::on_header);
  set(CURLOPT_HEADERDATA, &r);
  set(CURLOPT_WRITEFUNCTION, &Response::Impl::on_body);
  set(CURLOPT_WRITEDATA, &r);
  if (opts.job && opts.job->stop) {
    r.stop = &opts.job->stop;
    set(CURLOPT_XFERINFOFUNCTION, &Response::Impl::on_progress);
    set(CURLOPT_XFERINFODATA, &r);
    set(CURLOPT_NOPROGRESS, 0L);
  }

  if (set_rc != CURLE_OK) throw NetError(std::string("cannot set up the request: ") + curl_easy_strerror(set_rc));

  r.unbounded = !opts.stream;
  r.timeout = timeout;
  r.start_wait();
  if (curl_multi_add_handle(r.multi, e) != CURLM_OK) throw NetError("cannot start the request");

  if (!opts.stream) {
    while (!r.done) r.step();
    r.body_read = true;
    if (r.result != CURLE_OK) r.fail();
  } else {
    while (!r.headers_done && !r.done) r.step();
    if (r.done && r.result != CURLE_OK) r.fail();
  }
  return std::unique_ptr<Response>(new Response(std::move(impl)));
}

}  // namespace video_dl
