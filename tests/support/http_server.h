// A loopback HTTP/1.1 test server driven by per-route case data.
//
//   testsupport::HttpServer srv;                        // 127.0.0.1, a free port, serving at once
//   testsupport::Reply r;  r.body = "hello";  r.content_type = "text/plain";
//   srv.set("/a.txt", r);                               // GET http://127.0.0.1:<port>/a.txt
//   srv.set("http://i.pinimg.com/v.mp4", r2);           // absolute-form target: the server acts
//                                                       // as a plain HTTP forward proxy for that host
//   srv.set_handler("/p", [](const Request& q) { ... return Reply{}; });   // per-request cases
//   srv.serve_dir("/hls/", folder);                     // files below a folder
//   auto seen = srv.requests_to("/a.txt");              // the request log
//
// Every connection is served on a thread of its own, keep-alive included. Routes are looked up
// by the target without its query: an absolute-form target ("GET http://host/p HTTP/1.1") first
// by its whole URL, then by its path; then the folders of serve_dir (longest prefix); else 404.
// Faults are played at the socket: delay, stall, reset, truncation, rate cap, ignoring Range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server saw it.
struct Request {
  std::string method;
  std::string target;        // as sent: "/a?x=1" or "http://host/a?x=1"
  bool absolute_form = false;
  std::string url;           // absolute URL: the target itself, or "http://" + Host + target
  std::string path;          // path without query ("/a")
  std::string query;         // without "?"
  std::string host;          // Host header
  HeaderList headers;        // in arrival order
  int connection = 0;        // 1, 2, ... per accepted connection
  int nth = 0;               // 0-based index of this request among those to the same route key

  // Value of a header, names compared regardless of case.
  std::optional<std::string> header(std::string_view name) const;
};

// What to answer and which fault to play. The body is, first that is set: `file`, `generated`
// (a size: pattern_bytes of that length, for big bodies without memory), `body`.
struct Reply {
  int status = 200;                          // 302 when `redirect` is set and status stays 200
  std::string reason;                        // default: the usual phrase of `status`
  std::string body;
  std::filesystem::path file;
  std::uint64_t generated = 0;
  std::string content_type = "application/octet-stream";
  HeaderList headers;                        // extra headers, sent as given
  std::string redirect;                      // Location header

  // Range handling (for a 200 reply with a body): honour "Range: bytes=a-b" / "a-" / "-n"
  // with 206 + Content-Range; false ignores Range (200 with the whole body).
  bool ranges = true;
  bool accept_ranges_header = true;          // send "Accept-Ranges: bytes" when ranges is on
  bool no_content_range = false;             // 206 without Content-Range
  std::string content_range_total;           // replaces the total in Content-Range ("*", "0")
  std::int64_t range_cap = -1;               // answer at most this many bytes of an asked range,
                                             // correctly framed (a server that sends less)
  std::int64_t range_extra = 0;              // send this many bytes past the asked range's end
                                             // (Content-Length counts them; Content-Range does not)

  // Encoding: "gzip", "deflate" or "br": the body is compressed and Content-Encoding set
  // (ranges are then off). `encode_always` also compresses when the client did not ask.
  std::string encoding;
  bool encode_always = false;

  // Framing: default Content-Length; `chunked` uses chunked transfer coding; `close_delimited`
  // sends no length and ends the body by closing (HTTP/1.0 style). `close` closes after the reply.
  bool chunked = false;
  bool close_delimited = false;
  bool close = false;

  // Faults.
  double delay = 0;                          // seconds before the reply headers
  double stall = 0;                          // seconds of silence after `stall_after` body bytes
  std::int64_t stall_after = 0;
  std::int64_t reset_after = -1;             // connection reset (RST) after this many body bytes
  std::int64_t truncate_after = -1;          // orderly close after this many body bytes, below
                                             // the announced Content-Length
  double rate = 0;                           // bytes per second cap of this reply (0: none)
  double body_delay = 0;                     // seconds between the headers and the body
};

using Handler = std::function<Reply(const Request&)>;

// The bytes of the generated body at [offset, offset + len): a fixed pattern that repeats with a
// period that is not a power of two, so misplaced ranges show up in a comparison.
std::string pattern_bytes(std::uint64_t offset, std::size_t len);

// Compressors, for building expected bodies in tests.
std::string gzip_compress(std::string_view data);
std::string deflate_compress(std::string_view data);
std::string brotli_compress(std::string_view data);

class HttpServer {
 public:
  HttpServer();        // binds 127.0.0.1 port 0 and starts serving
  ~HttpServer();       // stop()
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  std::string origin() const;                          // "http://127.0.0.1:<port>"
  std::string url(std::string_view path = "/") const;  // origin() + path
  // "127.0.0.1:<port>", e.g. as a proxy address for absolute-form routes
  std::string authority() const;

  // Route key: a path ("/a.mp4") or an absolute URL without query ("http://i.pinimg.com/a.jpg").
  void set(const std::string& key, Reply reply);
  void set_handler(const std::string& key, Handler handler);
  // Files below dir answer GETs of prefix + relative path ("/hls/" + "v/720.m3u8"); `base` gives
  // the faults and headers (its body fields are ignored; content type from the file extension).
  void serve_dir(const std::string& prefix, const std::filesystem::path& dir, Reply base = {});
  // Answer for targets no route takes (default 404).
  void set_fallback(Handler handler);
  void remove(const std::string& key);

  std::vector<Request> requests() const;                       // the whole log, in order
  std::vector<Request> requests_to(std::string_view key) const;  // matching path or url
  std::size_t count(std::string_view key) const;
  void clear_log();
  int connections() const;                                     // accepted so far

  void stop();  // closes the listener and every connection, joins every thread

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
