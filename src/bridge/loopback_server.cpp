/*
 * Accepts TCP connections on the loopback address and runs each on a detached thread that reads
 * one request head, calls the handler and closes the socket. The constructor binds and listens,
 * serve_in_background arms the first accept and starts the loop thread, and each accept arms the
 * next until shutdown closes the acceptor. The destructor also wakes the connections still open
 * and waits until they have left the open set. Server, accept handler and connections share one
 * State through shared_ptr, so a detached thread can finish after the server object is gone.
 */
#include "bridge/loopback_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

namespace bridge {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t MAX_HEAD = 64 * 1024;  // request line and headers together

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Formats the current UTC time with fixed English names, so the process locale has no influence;
// tm_wday counts from Sunday = 0 and tm_year from 1900.
std::string http_date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

// m guards open and stopping, and cv signals that open has shrunk. shut has a mutex of its own
// because shutdown holds it while joining the loop thread, and connections must still be able to
// take m meanwhile.
struct LoopbackServer::State {
  RequestHandler handler;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::thread serving;
  std::mutex m;
  std::condition_variable cv;
  std::set<tcp::socket*> open;  // connections being served
  bool stopping = false;
  std::mutex shut_m;
  bool shut = false;
};

namespace {

class Connection : public HttpExchange {
 public:
  Connection(std::shared_ptr<LoopbackServer::State> st, tcp::socket sock)
      : st_(std::move(st)), sock_(std::move(sock)) {}

  // Reads the request head; false when it is not a usable HTTP request.
  bool read_head() {
    boost::system::error_code ec;
    // n counts up to and including the blank line, but the read may have fetched more. Those extra
    // bytes are the start of the body and stay in buf_ for read_body.
    std::size_t n = asio::read_until(sock_, buf_, "\r\n\r\n", ec);
    if (ec || n == 0) return false;
    std::string head(asio::buffers_begin(buf_.data()), asio::buffers_begin(buf_.data()) + n);
    buf_.consume(n);
    std::size_t pos = 0;
    auto next_line = [&](std::string_view& line) {
      if (pos >= head.size()) return false;
      std::size_t e = head.find('\n', pos);
      if (e == std::string::npos) e = head.size();
      line = std::string_view(head).substr(pos, e - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = e + 1;
      return true;
    };
    std::string_view line;
    if (!next_line(line)) return false;
    // Splits at the first and the last space: "GET /job HTTP/1.0" has them at 3 and 8, which gives
    // "GET" and "/job". A line with a single space has no version and is refused.
    auto s1 = line.find(' ');
    auto s2 = line.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) return false;
    method_ = std::string(line.substr(0, s1));
    target_ = std::string(trim(line.substr(s1 + 1, s2 - s1 - 1)));
    if (line.substr(s2 + 1).rfind("HTTP/", 0) != 0 || method_.empty() || target_.empty()) return false;
    while (next_line(line) && !line.empty()) {
      // The first colon separates name and value, so a value such as a host with a port keeps its
      // own colons.
      auto c = line.find(':');
      if (c == std::string_view::npos) continue;
      headers_.emplace_back(std::string(trim(line.substr(0, c))), std::string(trim(line.substr(c + 1))));
    }
    return true;
  }

  const std::string& method() const override { return method_; }
  const std::string& target() const override { return target_; }

  std::optional<std::string> header(std::string_view name) const override {
    for (const auto& [k, v] : headers_)
      if (iequals(k, name)) return v;
    return std::nullopt;
  }

  // Takes what read_head left in the buffer first, then blocks on the socket for the rest. Space
  // for the missing bytes is allocated in full before reading, so the caller has to bound n. An
  // end of stream shortens the result; other errors throw.
  std::string read_body(std::size_t n) override {
    std::string out;
    std::size_t have = std::min(n, buf_.size());
    out.assign(asio::buffers_begin(buf_.data()), asio::buffers_begin(buf_.data()) + have);
    buf_.consume(have);
    if (out.size() < n) {
      std::string rest(n - out.size(), '\0');
      boost::system::error_code ec;
      std::size_t got = asio::read(sock_, asio::buffer(rest), ec);
      if (ec && ec != asio::error::eof) throw boost::system::system_error(ec);
      out.append(rest.data(), got);
    }
    return out;
  }

  void send(int status, const HeaderList& headers, const std::string& body) override {
    http::response<http::string_body> res{static_cast<http::status>(status), 10};
    res.set(http::field::server, "Boardlift");
    res.set(http::field::date, http_date());
    // insert rather than set, so a name given twice yields two header lines.
    for (const auto& [k, v] : headers) res.insert(k, v);
    res.body() = body;
    http::write(sock_, res);
  }

  // Serves the one request of this connection and closes it.
  void serve() {
    {
      std::lock_guard g(st_->m);
      // Checking stopping and registering the socket under one lock leaves no gap: either the
      // destructor finds the socket in open, or this thread sees stopping and leaves.
      if (st_->stopping) return;
      st_->open.insert(&sock_);
    }
    // An exception leaving a detached thread would end the process, so a failed read, handler or
    // send only ends this connection.
    try {
      if (read_head()) st_->handler(*this);
    } catch (...) {
    }
    boost::system::error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    {
      // Erased and closed under the lock, because the destructor calls shutdown on the sockets in
      // open while holding it and must not meet a closed one.
      std::lock_guard g(st_->m);
      st_->open.erase(&sock_);
      sock_.close(ec);
    }
    st_->cv.notify_all();
  }

 private:
  std::shared_ptr<LoopbackServer::State> st_;
  tcp::socket sock_;
  // The size limit makes read_until fail once the buffer is full without a blank line, so an
  // oversized head ends in read_head returning false.
  asio::streambuf buf_{MAX_HEAD};
  std::string method_, target_;
  HeaderList headers_;
};

void accept_next(const std::shared_ptr<LoopbackServer::State>& st) {
  st->acceptor.async_accept([st](boost::system::error_code ec, tcp::socket sock) {
    if (ec) {
      // The is_open test also ends the chain when an accept fails with another error after the
      // close; without it the handler would re-arm forever.
      if (ec == asio::error::operation_aborted || !st->acceptor.is_open()) return;
    } else {
      try {
        auto conn = std::make_shared<Connection>(st, std::move(sock));
        std::thread([conn] { conn->serve(); }).detach();
      } catch (...) {
        // no thread for this connection: it is dropped
      }
    }
    accept_next(st);
  });
}

}  // namespace

LoopbackServer::LoopbackServer(RequestHandler handler) : st_(std::make_shared<State>()) {
  st_->handler = std::move(handler);
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), 0);
  st_->acceptor.open(ep.protocol());
  st_->acceptor.bind(ep);
  // Listening starts here, so clients that connect before serve_in_background wait in the backlog.
  st_->acceptor.listen(asio::socket_base::max_listen_connections);
}

// Must not run inside a handler, since it would wait for that handler's own connection. Accepting
// stops first; the wait then releases m so that the connections can remove themselves.
LoopbackServer::~LoopbackServer() {
  shutdown();
  std::unique_lock g(st_->m);
  st_->stopping = true;
  for (auto* s : st_->open) {
    boost::system::error_code ec;
    s->shutdown(tcp::socket::shutdown_both, ec);  // wakes a connection blocked on its peer
  }
  st_->cv.wait(g, [this] { return st_->open.empty(); });
}

// Asks the open acceptor, so it throws once shutdown has closed it.
std::uint16_t LoopbackServer::port() const { return st_->acceptor.local_endpoint().port(); }

void LoopbackServer::serve_in_background() {
  // The accept has to be pending before run starts, because run returns at once when it has no
  // work. Call this at most once and before shutdown, which joins the thread only on its first
  // call.
  accept_next(st_);
  auto st = st_;
  st_->serving = std::thread([st] { st->ioc.run(); });
}

void LoopbackServer::shutdown() {
  std::lock_guard g(st_->shut_m);
  if (st_->shut) return;
  st_->shut = true;
  // While the loop runs, its thread uses the acceptor, so the close is posted there; without a
  // loop it can be closed directly.
  if (st_->serving.joinable()) {
    // the accept handler sees the closed acceptor, does not re-arm, and the loop runs dry
    asio::post(st_->ioc, [st = st_] {
      boost::system::error_code ec;
      st->acceptor.close(ec);
    });
    st_->serving.join();
  } else {
    boost::system::error_code ec;
    st_->acceptor.close(ec);
  }
}

}  // namespace bridge
