#include "bridge_support.h"

#include "browsers/browsers.h"
#include "support/log_texts.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/time.h>
#endif

namespace bridge_test {

bridge::Translate english() { return testsupport::english_log_text; }

// Compares names without regard to ASCII case, as HTTP header names require, so "x-token" finds
// "X-Token". When a header occurs twice the first one in reply order wins.
std::optional<std::string> RawReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < k.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(k[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        same = false;
    if (same) return v;
  }
  return std::nullopt;
}

#ifdef _WIN32
namespace {
using Socket = SOCKET;
constexpr Socket no_socket = INVALID_SOCKET;
constexpr int send_flags = 0;
constexpr int shut_send = SD_SEND;
void close_socket(Socket s) { ::closesocket(s); }
std::string last_socket_error() { return "error " + std::to_string(::WSAGetLastError()); }
void set_timeouts(Socket s) {
  // Winsock takes these timeouts as a DWORD of milliseconds, while the POSIX branch has to pass a
  // timeval of seconds and microseconds.
  DWORD ms = 15000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
// Winsock is ready before any test opens a socket.
const bool winsock_ready = [] {
  WSADATA wsa;
  return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}();
}  // namespace
#else
namespace {
using Socket = int;
constexpr Socket no_socket = -1;
// Without this flag, sending to a peer that has already closed raises SIGPIPE, which by default
// ends the whole test process instead of making send return an error.
constexpr int send_flags = MSG_NOSIGNAL;
constexpr int shut_send = SHUT_WR;
void close_socket(Socket s) { ::close(s); }
std::string last_socket_error() { return std::strerror(errno); }
void set_timeouts(Socket s) {
  timeval tv{15, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
}  // namespace
#endif

// Reads until the peer closes or stays silent for the timeout, not until Content-Length is
// reached, so a connection that is kept open costs the full wait and leaves a "recv" failure
// beside the bytes already received. Everything after the blank line becomes the body, with no
// decoding.
RawReply raw_request(int port, const std::string& bytes, bool half_close) {
  RawReply r;
  // Has to run before close_socket, because closing may overwrite the error that last_socket_error
  // reads.
  const auto broke = [&r](const char* where) { r.failure = std::string(where) + ": " + last_socket_error(); };
  Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd == no_socket) {
    broke("socket");
    return r;
  }
  set_timeouts(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<unsigned short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    broke("connect");
    close_socket(fd);
    return r;
  }
  std::size_t sent = 0;
  // One send may take only part of the bytes, so the rest is offered again from the new offset. A
  // failed send ends this loop but not the function: the peer may have answered before it stopped
  // reading, and that answer is still collected below.
  while (sent < bytes.size()) {
    const auto n = ::send(fd, bytes.data() + sent, static_cast<int>(bytes.size() - sent), send_flags);
    if (n <= 0) {
      broke("send");
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  // Closes only the sending side: the peer sees the end of the input, while its reply can still be
  // read.
  if (half_close) ::shutdown(fd, shut_send);
  char buf[65536];
  for (;;) {
    const auto n = ::recv(fd, buf, sizeof buf, 0);
#ifndef _WIN32
    // a signal handled meanwhile (a child's end, when something here watches for it): a socket
    // with a timeout is not read on by itself after one
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) broke("recv");
    if (n <= 0) break;  // closed, broken or 15 s of silence
    r.raw.append(buf, static_cast<std::size_t>(n));
  }
  close_socket(fd);
  r.answered = !r.raw.empty();
  auto head_end = r.raw.find("\r\n\r\n");
  // Without a complete head nothing is parsed, but raw, answered and failure still tell what
  // happened.
  if (head_end == std::string::npos) return r;
  std::istringstream head(r.raw.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  r.status_line = line;
  // In "HTTP/1.1 200 OK" the version and its space fill 9 characters, so the 3 from index 9 are
  // "200"; a line under 12 characters cannot hold them and leaves status as it was.
  if (line.size() >= 12) r.status = std::atoi(line.substr(9, 3).c_str());
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto c = line.find(": ");
    if (c != std::string::npos) r.headers.emplace_back(line.substr(0, c), line.substr(c + 2));
  }
  r.body = r.raw.substr(head_end + 4);
  return r;
}

// An empty token leaves the X-Token header out, and an empty host stands for the loopback address
// with the port. A body that is present but empty still sends "Content-Length: 0", unlike no body
// at all.
std::string bridge_request(const std::string& method, const std::string& target, int port,
                           const std::string& token, const std::optional<std::string>& body,
                           const std::string& host) {
  std::string r = method + " " + target + " HTTP/1.1\r\n";
  r += "Host: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n";
  if (!token.empty()) r += "X-Token: " + token + "\r\n";
  if (body) r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body->size()) + "\r\n";
  r += "\r\n";
  if (body) r += *body;
  return r;
}

// Direct connections run these lambdas in the emitting thread, before the emit returns, so no
// event loop is needed but the shared state needs the lock. The context object is the worker, so
// the connections last as long as it does: the recorder has to outlive the last signal.
Recorder::Recorder(bridge::ExtWorker& w) {
  using W = bridge::ExtWorker;
  QObject::connect(&w, &W::log, &w, [this](const QString& t) { add({"log", t, {}}); }, Qt::DirectConnection);
  QObject::connect(&w, &W::progress, &w, [this](int a, int l) { add({"progress", {}, {a, l}}); },
                   Qt::DirectConnection);
  QObject::connect(&w, &W::stats, &w, [this](int o, int s, int f) { add({"stats", {}, {o, s, f}}); },
                   Qt::DirectConnection);
  QObject::connect(&w, &W::human, &w, [this](const QString& t) { add({"human", t, {}}); }, Qt::DirectConnection);
  QObject::connect(&w, &W::done, &w,
                   [this](const bridge::JobSummary& s) {
                     {
                       // Stored before the "done" event is added, so whoever sees that event also
                       // finds the summary. The inner block releases the lock because add takes it
                       // again.
                       std::lock_guard g(m_);
                       summary_ = s;
                     }
                     add({"done", {}, {}});
                   },
                   Qt::DirectConnection);
}

void Recorder::add(Event e) {
  // notified under the lock: a waiter that sees done may destroy the recorder at once
  std::lock_guard g(m_);
  events_.push_back(std::move(e));
  cv_.notify_all();
}

// Returns a copy made under the lock, so the caller can walk it while the worker goes on adding.
std::vector<Recorder::Event> Recorder::events() const {
  std::lock_guard g(m_);
  return events_;
}

std::vector<QString> Recorder::logs() const {
  std::vector<QString> out;
  for (const auto& e : events())
    if (e.name == "log") out.push_back(e.text);
  return out;
}

std::optional<bridge::JobSummary> Recorder::summary() const {
  std::lock_guard g(m_);
  return summary_;
}

bool Recorder::wait_done(double seconds) const {
  std::unique_lock g(m_);
  return cv_.wait_for(g, std::chrono::duration<double>(seconds), [this] { return summary_.has_value(); });
}

// The predicate is tried at once and again after each added event, with the lock held. It should
// look only at the vector it is given, since events() and logs() take the same lock.
bool Recorder::wait_for(const std::function<bool(const std::vector<Event>&)>& pred, double seconds) const {
  std::unique_lock g(m_);
  return cv_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return pred(events_); });
}

static std::string current_path_var() {
  const char* p = std::getenv("PATH");
  return p ? p : "";
}

#ifdef _WIN32
// Windows looks for Chrome under the program folders and LOCALAPPDATA, not on PATH: the fake
// (tests/support/windows/fake_chrome.cpp, writing its arguments beside itself) goes under a
// LOCALAPPDATA of our own, and the program folders are empty ones. (A child process under wine
// gets wine's own program folders whatever its parent says, never LOCALAPPDATA.)
static std::map<std::string, std::optional<std::string>> chrome_places(const fs::path& dir) {
  return {{"PROGRAMFILES", (dir / "pf").string()},
          {"PROGRAMFILES(X86)", (dir / "pf86").string()},
          {"LOCALAPPDATA", (dir / "local").string()}};
}

FakeChrome::FakeChrome() : old_path_(current_path_var()) {
  const fs::path app = dir_ / "local" / "Google" / "Chrome" / "Application";
  fs::create_directories(app);
  fs::copy_file(BOARDLIFT_FAKE_CHROME, app / "chrome.exe");
  args_file_ = app / "args";
  env_.emplace(chrome_places(dir_.path()));
  browsers::reload_environment();
}

FakeChrome::~FakeChrome() {
  // The old values have to be back before the reload, or the lookup would keep pointing into this
  // object's folder.
  env_.reset();
  browsers::reload_environment();
}

NoChrome::NoChrome() : old_path_(current_path_var()) {
  env_.emplace(chrome_places(dir_.path()));
  browsers::reload_environment();
}

NoChrome::~NoChrome() {
  env_.reset();
  browsers::reload_environment();
}
#else
FakeChrome::FakeChrome() : old_path_(current_path_var()) {
  const fs::path script = dir_ / "google-chrome-stable";
  // Writes one argument per line to a temporary name and then renames it, so a reader polling for
  // "args" does not meet a half-written list. The folder's path stands in single quotes in the
  // script and so must not contain one.
  write_file(script,
             "#!/bin/sh\n"
             "out='" + (dir_ / "args").string() + "'\n"
             ": > \"$out.tmp\"\n"
             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
             "/bin/mv \"$out.tmp\" \"$out\"\n");
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  args_file_ = dir_ / "args";
  ::setenv("PATH", (dir_.str() + ":" + old_path_).c_str(), 1);
  browsers::reload_environment();
}

FakeChrome::~FakeChrome() {
  ::setenv("PATH", old_path_.c_str(), 1);
  browsers::reload_environment();
}

// PATH becomes this one folder, where nothing is placed, so other programs cannot be found by bare
// name either while the object lives.
NoChrome::NoChrome() : old_path_(current_path_var()) {
  ::setenv("PATH", dir_.str().c_str(), 1);
  browsers::reload_environment();
}

NoChrome::~NoChrome() {
  ::setenv("PATH", old_path_.c_str(), 1);
  browsers::reload_environment();
}
#endif

// Leaves the file in place, so a second call returns the same arguments until another launch
// replaces them. With zero seconds it returns an empty list without looking.
std::vector<std::string> FakeChrome::wait_args(double seconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const fs::path& f = args_file_;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(f)) {
      std::vector<std::string> out;
      std::istringstream in(read_file(f));
      std::string line;
      while (std::getline(in, line)) out.push_back(line);
      // A launch always has arguments; nothing read means the file could not be read yet (under
      // wine a file just renamed into place can refuse its first reader).
      if (!out.empty()) return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// Looks only at the last argument. The marker is 11 characters long, so "#olvenstra=8123:abc"
// leaves "8123:abc" and gives 8123 and "abc"; only the first colon splits, and later ones stay in
// the second part.
std::optional<std::pair<int, std::string>> FakeChrome::fragment(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& last = args.back();
  auto at = last.find("#olvenstra=");
  if (at == std::string::npos) return std::nullopt;
  std::string rest = last.substr(at + 11);
  auto colon = rest.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(std::atoi(rest.substr(0, colon).c_str()), rest.substr(colon + 1));
}

// The job is returned without being started, so a test can attach a Recorder or change the timings
// further before it runs.
std::unique_ptr<bridge::ExtWorker> make_job(const std::string& out_dir, int limit, double delay,
                                            const QString& url, const QString& mode) {
  auto w = std::make_unique<bridge::ExtWorker>(url, QString::fromStdString(out_dir), "both", limit, delay,
                                               english(), "chrome", "Profile 1", nullptr, mode);
  w->timing.tick = 0.05;
  w->timing.ext_wait = 1.5;
  w->timing.stop_pause = 0.1;
  return w;
}

// Checks before looking at the clock, so the predicate runs at least once even with zero seconds.
// The wait sleeps without running an event loop, so signals queued to this thread are not
// delivered meanwhile.
bool poll_until(const std::function<bool()>& pred, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << data;
}

// A file that cannot be opened reads as an empty string, which wait_args takes as a sign to try
// again.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace bridge_test
