#include "support/http_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <brotli/encode.h>
#include <zlib.h>

namespace testsupport {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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

constexpr std::size_t kPatternPeriod = 65521;  // prime, so no power-of-two range lines up with it

const std::string& pattern_table() {
  static const std::string table = [] {
    std::string t(kPatternPeriod * 2, '\0');
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < kPatternPeriod; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      t[i] = static_cast<char>(x & 0xff);
    }
    std::memcpy(t.data() + kPatternPeriod, t.data(), kPatternPeriod);
    return t;
  }();
  return table;
}

std::string zlib_compress(std::string_view data, int window_bits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(zs.total_out);
  return out;
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

std::string content_type_for(const std::filesystem::path& p) {
  static const std::map<std::string, std::string> types = {
      {".m3u8", "application/vnd.apple.mpegurl"}, {".ts", "video/mp2t"}, {".mp4", "video/mp4"},
      {".m4s", "video/iso.segment"}, {".m4a", "audio/mp4"}, {".aac", "audio/aac"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"}, {".gif", "image/gif"},
      {".webp", "image/webp"}, {".key", "application/octet-stream"}, {".txt", "text/plain"},
      {".html", "text/html"}, {".json", "application/json"}};
  auto it = types.find(lower(p.extension().string()));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Where the bytes of a reply body come from.
struct Source {
  std::string mem;
  std::filesystem::path file;
  std::uint64_t generated = 0;
  enum Kind { Mem, File, Gen } kind = Mem;
  std::uint64_t size = 0;
  std::ifstream in;

  void open() {
    if (kind == File) {
      in.open(file, std::ios::binary);
      if (!in) throw std::runtime_error("cannot open " + file.string());
    }
  }
  // Appends len bytes at offset to buf.
  void read(std::uint64_t offset, std::size_t len, std::string& buf) {
    if (kind == Mem) {
      buf.append(mem, static_cast<std::size_t>(offset), len);
    } else if (kind == Gen) {
      buf += pattern_bytes(offset, len);
    } else {
      std::size_t old = buf.size();
      buf.resize(old + len);
      in.seekg(static_cast<std::streamoff>(offset));
      in.read(buf.data() + old, static_cast<std::streamsize>(len));
      buf.resize(old + static_cast<std::size_t>(in.gcount()));
      in.clear();
    }
  }
};

struct Route {
  std::optional<Reply> reply;
  Handler handler;
  int hits = 0;
};

struct DirRoute {
  std::filesystem::path dir;
  Reply base;
  int hits = 0;
};

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

std::string pattern_bytes(std::uint64_t offset, std::size_t len) {
  const std::string& t = pattern_table();
  std::string out;
  out.reserve(len);
  while (len > 0) {
    std::size_t at = static_cast<std::size_t>(offset % kPatternPeriod);
    std::size_t n = std::min(len, kPatternPeriod);
    out.append(t, at, n);  // the table holds two periods, so [at, at + n) is always inside
    offset += n;
    len -= n;
  }
  return out;
}

std::string gzip_compress(std::string_view data) { return zlib_compress(data, 15 + 16); }
std::string deflate_compress(std::string_view data) { return zlib_compress(data, 15); }

std::string brotli_compress(std::string_view data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

struct HttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  int port = 0;
  std::thread accept_thread;

  mutable std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::map<std::string, Route> routes;
  std::map<std::string, DirRoute> dirs;
  Handler fallback;
  std::vector<Request> log;
  int connections = 0;
  std::set<tcp::socket*> open_sockets;
  std::vector<std::thread> threads;

  // Sleeps up to seconds; false when the server is stopping.
  bool sleep(double seconds) {
    std::unique_lock lock(mu);
    return !cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping; });
  }
  bool sleep_until(Clock::time_point t) {
    std::unique_lock lock(mu);
    return !cv.wait_until(lock, t, [this] { return stopping; });
  }

  void accept_loop() {
    for (;;) {
      auto sock = std::make_unique<tcp::socket>(io);
      boost::system::error_code ec;
      acceptor.accept(*sock, ec);
      std::lock_guard lock(mu);
      if (stopping) return;
      if (ec) continue;
      // Head and body go out in separate writes: without this, Nagle's algorithm and the
      // client's delayed ACK hold every keep-alive reply back by tens of milliseconds.
      sock->set_option(tcp::no_delay(true), ec);
      int id = ++connections;
      tcp::socket* raw = sock.release();
      open_sockets.insert(raw);
      threads.emplace_back([this, raw, id] {
        std::unique_ptr<tcp::socket> own(raw);
        serve(*own, id);
        std::lock_guard l(mu);
        open_sockets.erase(raw);
      });
    }
  }

  // Picks the reply for a request (and logs it); none for the fallback 404.
  Reply answer(Request& req) {
    Handler handler;
    Reply reply;
    bool found = false;
    {
      std::lock_guard lock(mu);
      auto take = [&](Route& r) {
        req.nth = r.hits++;
        if (r.handler) handler = r.handler;
        else reply = *r.reply;
        found = true;
      };
      std::string full = req.url.substr(0, req.url.find('?'));
      if (auto it = routes.find(full); req.absolute_form && it != routes.end()) take(it->second);
      else if (auto jt = routes.find(req.path); jt != routes.end()) take(jt->second);
      else {
        const std::pair<const std::string, DirRoute>* best = nullptr;
        for (auto& d : dirs)
          if (req.path.rfind(d.first, 0) == 0 && (!best || d.first.size() > best->first.size())) best = &d;
        if (best) {
          DirRoute& d = dirs.at(best->first);
          req.nth = d.hits++;
          reply = d.base;
          reply.body.clear();
          reply.generated = 0;
          std::string rel = req.path.substr(best->first.size());
          std::filesystem::path p = d.dir / rel;
          bool bad = rel.find("..") != std::string::npos || !std::filesystem::is_regular_file(p);
          if (bad) {
            reply = Reply{};
            reply.status = 404;
            reply.body = "not found";
          } else {
            reply.file = p;
            reply.content_type = content_type_for(p);
          }
          found = true;
        } else if (fallback) {
          handler = fallback;
          found = true;
        }
      }
      log.push_back(req);
    }
    if (handler) return handler(req);
    if (!found) {
      reply = Reply{};
      reply.status = 404;
      reply.content_type = "text/plain";
      reply.body = "not found";
    }
    return reply;
  }

  void serve(tcp::socket& sock, int id) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::empty_body> parser;
      parser.header_limit(64 * 1024);
      boost::system::error_code ec;
      http::read(sock, buffer, parser, ec);
      if (ec) return;
      auto& msg = parser.get();
      Request req;
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      req.connection = id;
      for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      req.host = req.header("Host").value_or("");
      std::string t = req.target;
      if (t.rfind("http://", 0) == 0 || t.rfind("https://", 0) == 0) {
        req.absolute_form = true;
        req.url = t;
        std::size_t slash = t.find('/', t.find("://") + 3);
        t = slash == std::string::npos ? "/" : t.substr(slash);
      } else {
        req.url = "http://" + req.host + t;
      }
      std::size_t q = t.find('?');
      req.path = t.substr(0, q);
      req.query = q == std::string::npos ? "" : t.substr(q + 1);

      Reply reply;
      try {
        reply = answer(req);
      } catch (const std::exception& e) {
        reply = Reply{};
        reply.status = 500;
        reply.body = e.what();
      }
      bool keep = msg.keep_alive() && !reply.close && !reply.close_delimited;
      bool sent = false;
      try {
        sent = send(sock, req, reply, keep);
      } catch (const std::exception&) {
        sent = false;
      }
      if (!sent) return;
      if (!keep) {
        sock.shutdown(tcp::socket::shutdown_send, ec);
        // drain what the client still sends so that the close is orderly
        char sink[4096];
        sock.non_blocking(false);
        for (int i = 0; i < 16 && !ec; ++i) sock.read_some(asio::buffer(sink), ec);
        return;
      }
    }
  }

  bool write_all(tcp::socket& sock, std::string_view data) {
    boost::system::error_code ec;
    asio::write(sock, asio::buffer(data.data(), data.size()), ec);
    return !ec;
  }

  // Writes one reply, playing its faults; false when the connection is finished.
  bool send(tcp::socket& sock, const Request& req, const Reply& r, bool keep) {
    if (r.delay > 0 && !sleep(r.delay)) return false;

    Source src;
    if (!r.file.empty()) {
      src.kind = Source::File;
      src.file = r.file;
      std::error_code ec;
      src.size = std::filesystem::file_size(r.file, ec);
      src.open();
    } else if (r.generated > 0) {
      src.kind = Source::Gen;
      src.size = r.generated;
    } else {
      src.kind = Source::Mem;
      src.mem = r.body;
    }

    int status = r.status;
    if (!r.redirect.empty() && status == 200) status = 302;
    HeaderList hs;
    bool encoded = false;
    if (!r.encoding.empty() && src.kind == Source::Mem) {
      std::string ae = lower(req.header("Accept-Encoding").value_or(""));
      if (r.encode_always || ae.find(r.encoding) != std::string::npos) {
        if (r.encoding == "gzip") src.mem = gzip_compress(src.mem);
        else if (r.encoding == "deflate") src.mem = deflate_compress(src.mem);
        else if (r.encoding == "br") src.mem = brotli_compress(src.mem);
        else throw std::runtime_error("unknown encoding " + r.encoding);
        hs.emplace_back("Content-Encoding", r.encoding);
        encoded = true;
      }
    }
    if (src.kind == Source::Mem) src.size = src.mem.size();

    // The slice [first, first + count) of the source that goes out as the body.
    std::uint64_t first = 0, count = src.size;
    auto range = req.header("Range");
    bool ranged_reply = false;
    if (status == 200 && r.ranges && !encoded && src.size > 0 && range && range->rfind("bytes=", 0) == 0) {
      std::string spec = range->substr(6);
      std::size_t dash = spec.find('-');
      std::int64_t a = -1, b = -1;
      try {
        if (dash == std::string::npos) throw std::invalid_argument("range");
        std::string sa = spec.substr(0, dash), sb = spec.substr(dash + 1);
        if (sa.empty()) {  // suffix: the last n bytes
          std::int64_t n = std::stoll(sb);
          a = std::max<std::int64_t>(0, static_cast<std::int64_t>(src.size) - n);
          b = static_cast<std::int64_t>(src.size) - 1;
        } else {
          a = std::stoll(sa);
          b = sb.empty() ? static_cast<std::int64_t>(src.size) - 1 : std::stoll(sb);
        }
      } catch (const std::exception&) {
        a = -1;
      }
      if (a >= 0) {
        if (static_cast<std::uint64_t>(a) >= src.size || b < a) {
          status = 416;
          hs.emplace_back("Content-Range", "bytes */" + std::to_string(src.size));
          first = count = 0;
        } else {
          b = std::min<std::int64_t>(b, static_cast<std::int64_t>(src.size) - 1);
          if (r.range_cap >= 0) b = std::min<std::int64_t>(b, a + r.range_cap - 1);
          status = 206;
          ranged_reply = true;
          first = static_cast<std::uint64_t>(a);
          count = static_cast<std::uint64_t>(b - a + 1);
          if (!r.no_content_range) {
            std::string total = r.content_range_total.empty() ? std::to_string(src.size) : r.content_range_total;
            hs.emplace_back("Content-Range", "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" + total);
          }
          if (r.range_extra > 0)
            count = std::min<std::uint64_t>(src.size - first, count + static_cast<std::uint64_t>(r.range_extra));
        }
      }
    }
    (void)ranged_reply;
    if (status == 200 && r.ranges && !encoded && r.accept_ranges_header) hs.emplace_back("Accept-Ranges", "bytes");
    if (!r.redirect.empty()) hs.emplace_back("Location", r.redirect);

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                       (r.reason.empty() ? std::string(reason_of(status)) : r.reason) + "\r\n";
    if (!r.content_type.empty()) head += "Content-Type: " + r.content_type + "\r\n";
    bool head_only = req.method == "HEAD" || status == 204 || status == 304;
    if (r.chunked) head += "Transfer-Encoding: chunked\r\n";
    else if (!r.close_delimited) head += "Content-Length: " + std::to_string(count) + "\r\n";
    for (const auto& [k, v] : hs) head += k + ": " + v + "\r\n";
    for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    head += keep ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    if (!write_all(sock, head)) return false;
    if (head_only) return true;
    if (r.body_delay > 0 && !sleep(r.body_delay)) return false;

    // Body, in slices: the rate cap, the stall and the cut-off points fall between slices.
    const std::size_t slice = r.rate > 0 ? std::max<std::size_t>(1024, std::min<std::size_t>(65536, static_cast<std::size_t>(r.rate / 50)))
                                         : 256 * 1024;
    std::uint64_t sent = 0;
    bool stalled = r.stall <= 0;
    auto start = Clock::now();
    std::string buf;
    while (sent < count) {
      std::uint64_t limit = count;
      if (!stalled) limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.stall_after)));
      if (r.reset_after >= 0) limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(r.reset_after));
      if (r.truncate_after >= 0) limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(r.truncate_after));
      if (sent >= limit) {
        if (!stalled && sent >= static_cast<std::uint64_t>(std::max<std::int64_t>(0, r.stall_after))) {
          stalled = true;
          if (!sleep(r.stall)) return false;
          continue;
        }
        break;  // a cut-off point
      }
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(slice, limit - sent));
      buf.clear();
      if (r.chunked) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%zx\r\n", n);
        buf += sz;
      }
      std::size_t before = buf.size();
      src.read(first + sent, n, buf);
      if (buf.size() - before < n) buf.append(n - (buf.size() - before), '\0');  // a file that shrank
      if (r.chunked) buf += "\r\n";
      if (!write_all(sock, buf)) return false;
      sent += n;
      if (r.rate > 0) {
        auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(static_cast<double>(sent) / r.rate));
        if (due > Clock::now() && !sleep_until(due)) return false;
      }
    }
    if (sent < count) {
      boost::system::error_code ec;
      if (r.reset_after >= 0 && sent >= static_cast<std::uint64_t>(r.reset_after)) {
        // under the lock: stop() shuts the open sockets down under it, and must never meet a
        // descriptor that is being closed (and may be reused by then)
        std::lock_guard lock(mu);
        sock.set_option(asio::socket_base::linger(true, 0), ec);  // close() now sends RST
        sock.close(ec);
      } else {
        sock.shutdown(tcp::socket::shutdown_both, ec);
      }
      return false;
    }
    if (r.chunked && !write_all(sock, "0\r\n\r\n")) return false;
    return true;
  }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen(128);
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] { impl_->accept_loop(); });
}

HttpServer::~HttpServer() { stop(); }

int HttpServer::port() const { return impl_->port; }
std::string HttpServer::authority() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string HttpServer::origin() const { return "http://" + authority(); }
std::string HttpServer::url(std::string_view path) const { return origin() + std::string(path); }

void HttpServer::set(const std::string& key, Reply reply) {
  std::lock_guard lock(impl_->mu);
  auto& r = impl_->routes[key];
  r.reply = std::move(reply);
  r.handler = nullptr;
}

void HttpServer::set_handler(const std::string& key, Handler handler) {
  std::lock_guard lock(impl_->mu);
  auto& r = impl_->routes[key];
  r.reply.reset();
  r.handler = std::move(handler);
}

void HttpServer::serve_dir(const std::string& prefix, const std::filesystem::path& dir, Reply base) {
  std::lock_guard lock(impl_->mu);
  impl_->dirs[prefix] = DirRoute{dir, std::move(base), 0};
}

void HttpServer::set_fallback(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(handler);
}

void HttpServer::remove(const std::string& key) {
  std::lock_guard lock(impl_->mu);
  impl_->routes.erase(key);
  impl_->dirs.erase(key);
}

std::vector<Request> HttpServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

std::vector<Request> HttpServer::requests_to(std::string_view key) const {
  std::lock_guard lock(impl_->mu);
  std::vector<Request> out;
  for (const auto& r : impl_->log)
    if (r.path == key || r.url.substr(0, r.url.find('?')) == key) out.push_back(r);
  return out;
}

std::size_t HttpServer::count(std::string_view key) const { return requests_to(key).size(); }

void HttpServer::clear_log() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}

int HttpServer::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->connections;
}

void HttpServer::stop() {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopping) return;
    impl_->stopping = true;
    boost::system::error_code ec;
    for (tcp::socket* s : impl_->open_sockets) s->shutdown(tcp::socket::shutdown_both, ec);
  }
  impl_->cv.notify_all();
  {
    // wake the blocking accept
    boost::system::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(impl_->port)), ec);
  }
  if (impl_->accept_thread.joinable()) impl_->accept_thread.join();
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mu);
    threads.swap(impl_->threads);
  }
  for (auto& t : threads) t.join();
}

}  // namespace testsupport
