// The loopback bridge's request handler and the job's endpoints.
#include "bridge/ext_worker.h"
#include "bridge/json_text.h"
#include "bridge/pins.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace bridge {

using json = nlohmann::ordered_json;

namespace {

// Checked against the declared length before any reading, so an oversized body is refused with 400
// without being read into memory.
constexpr std::size_t MAX_BODY = 16 * 1024 * 1024;  // bytes of one request body

// A Content-Length value as a whole number: blanks around it, an optional sign, decimal
// digits with single "_" between them; "" counts as 0. None when it is no whole number.
std::optional<long long> whole_number(std::string s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.empty()) return 0;
  bool neg = false;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  std::string digits;
  // True only right after a digit, which is what lets a "_" through: "1_000" gives 1000, while
  // "_1", "1__0" and "1_" are refused.
  bool last_digit = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      last_digit = true;
    } else if (c == '_' && last_digit) {
      last_digit = false;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty() || !last_digit) return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The string holds digits only, so the one possible failure is overflow. Clamping to the maximum
  // keeps the value negatable, and _go then finds it above MAX_BODY.
  if (r.ec != std::errc()) v = std::numeric_limits<long long>::max();
  return neg ? -v : v;
}

// The path part of a request target: query and fragment dropped, and for a target in absolute
// form ("http://127.0.0.1:port/job") scheme and authority too; nothing decoded or normalised.
std::string request_path(const std::string& target) {
  std::string t = target.substr(0, target.find_first_of("?#"));
  const auto colon = t.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(t[0])))
    return t;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return t;
  }
  t.erase(0, colon + 1);
  if (t.rfind("//", 0) == 0) {
    const auto slash = t.find('/', 2);
    t = slash == std::string::npos ? std::string() : t.substr(slash);
  }
  return t;
}

// The request handler of one bridge request, bound to its job.
class H {
 public:
  H(ExtWorker& worker, HttpExchange& x) : worker(worker), x_(x) {}

  void dispatch() {
    const std::string& m = x_.method();
    if (m == "GET") do_GET();
    else if (m == "POST") do_POST();
    else if (m == "OPTIONS") do_OPTIONS();
    else _send(501, {{"error", "unsupported method"}});
  }

  // No request log.
  void log_message() {}

  void _send(int code, const json& obj) {
    const std::string data = to_json_text(obj);
    x_.send(code,
            {{"Content-Type", "application/json"},
             {"Content-Length", std::to_string(data.size())},
             {"Access-Control-Allow-Origin", "*"},
             {"Access-Control-Allow-Headers", "X-Token, Content-Type"},
             {"Access-Control-Allow-Private-Network", "true"}},
            data);
  }

  // Needs both a loopback Host and the job's token. The port is cut at the first colon, so
  // "localhost:5000" compares as "localhost"; a missing Host becomes "" and fails, as does a
  // missing token.
  bool _ok() {
    std::string host = x_.header("Host").value_or("");
    host = host.substr(0, host.find(':'));
    if (host != "127.0.0.1" && host != "localhost") return false;
    auto given = x_.header("X-Token");
    return given && same_secret(*given, worker.token);
  }

  // Answered without _ok because a browser's preflight request names X-Token but does not carry
  // its value.
  void do_OPTIONS() { _send(204, json::object()); }
  void do_GET() { _go("GET"); }
  void do_POST() { _go("POST"); }

  // Authorisation comes before the body is read, and handle, which renews last_seen, is reached
  // only after both, so refused requests do not keep a silent job alive.
  void _go(const std::string& method) {
    if (!_ok()) {
      _send(403, {{"error", "forbidden"}});
      return;
    }
    auto n = whole_number(x_.header("Content-Length").value_or(""));
    if (!n || *n < 0) return;  // given up: the connection closes without a reply
    json body = json::object();
    if (*n != 0) {
      try {
        if (static_cast<unsigned long long>(*n) > MAX_BODY) throw std::length_error("body too large");
        std::string raw = x_.read_body(static_cast<std::size_t>(*n));
        if (raw.empty()) raw = "{}";
        std::optional<json> doc = json_read::parse(raw, MAX_JSON_DEPTH);
        if (!doc) throw std::invalid_argument("not JSON, or nested too deep");
        body = std::move(*doc);
      } catch (...) {
        _send(400, {{"error", "bad json"}});
        return;
      }
    }
    const std::string path = request_path(x_.target());
    try {
      // handle runs before _send is entered, so when it throws no 200 has gone out yet and the
      // reply can be a 500.
      _send(200, worker.handle(method, path, body));
    } catch (const std::exception& e) {
      _send(500, {{"error", cut_chars(e.what(), 100)}});
    }
  }

  ExtWorker& worker;

 private:
  HttpExchange& x_;
};

// Gives null for a missing key and also for a value that is not an object, where find returns end.
// The pointer reaches into obj and is good only while obj lives unchanged.
const json* member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const json& need_object(const json& body) {
  if (!body.is_object()) throw std::runtime_error("body is not a JSON object");
  return body;
}

json stop_reply(bool stop) { return {{"stop", stop}}; }

}  // namespace

std::unique_ptr<LoopbackServer> ExtWorker::_make_server() {
  return std::make_unique<LoopbackServer>([this](HttpExchange& x) {
    H h(*this, x);
    h.dispatch();
  });
}

json ExtWorker::handle(const std::string& method, const std::string& path, const json& body) {
  // Set before connected turns true, so run's silence check starts from this request and not from
  // the job's creation.
  last_seen = now_seconds();

  if (path == "/job" && method == "GET") {
    if (!connected.exchange(true)) _t("log_connected");
    return JobParams{content, limit, delay, mode}.to_json();
  }

  if (path == "/status" && (method == "GET" || method == "POST")) {
    return stop_reply(_stop || _limit_hit());
  }

  if (path == "/items" && method == "POST") {
    const json* pins = member(need_object(body), "pins");
    static const json no_pins = json::array();
    if (!pins) pins = &no_pins;
    if (!pins->is_array()) throw std::runtime_error("pins is not a list");
    // The folder is looked at before the lock, and listed at most once for the request:
    // listing it for every pin under the lock held the pool's threads back as it grew.
    std::optional<std::unordered_set<std::string>> listed;
    for (const json& p : *pins) {
      const std::optional<PinRecord> pin = read_pin(p);
      if (!pin) continue;
      const std::string& pid = pin->id;
      const bool saved = !_limit_hit() && _exists(pid, listed);
      {
        std::unique_lock g(lock);
        // Another request may have taken the last place since the look-up: with limit 10 and
        // accepted 9, two requests can both get this far, but only the first to lock gets in.
        if (limit != 0 && accepted >= limit) break;
        ++accepted;
        // A saved pin uses up a place in the limit: limit 10 with 3 saved pins leaves 7 downloads.
        if (saved) {
          ++skipped;
          continue;
        }
        // Raised in the same locked step as accepted and before submit, so run cannot find the job
        // idle between acceptance and queueing. A video parked in pending_video is counted too,
        // which is why /video does not raise it again.
        ++inflight;
        if (pin->video && pin->urls.empty()) {
          pending_video.insert(pid);
          _t("log_video_find", {{"id", QString::fromStdString(pid)}});
          continue;
        }
      }
      if (pin->video) {
        pool->submit([this, pid, urls = pin->urls] { _video_task(pid, urls); });
      } else {
        pool->submit([this, pid, src = pin->src] { _image_task(pid, src); });
      }
    }
    _emit();
    return stop_reply(_stop || _limit_hit());
  }

  if (path == "/video" && method == "POST") {
    need_object(body);
    const std::string pid = id_text(member(body, "id"));
    const json* u = member(body, "urls");
    const std::vector<std::string> urls = u ? media_urls(*u) : std::vector<std::string>{};
    bool queue = false;
    {
      std::lock_guard g(lock);
      // Erasing under the lock makes a repeated post for the same pin queue nothing, and an id
      // that is not parked is ignored.
      if (pending_video.count(pid) && !_stop) {
        pending_video.erase(pid);
        queue = true;
      }
    }
    if (queue) pool->submit([this, pid, urls] { _video_task(pid, urls); });
    return stop_reply(_stop);
  }

  if (path == "/progress" && method == "POST") {
    need_object(body);
    const json* st = member(body, "state");
    const std::string state = st && st->is_string() ? st->get<std::string>() : std::string();
    // Does not end the job by itself: run still waits until nothing is in flight or parked.
    if (state == "done") collect_done = true;
    // login_hit is set first, so once run sees _stop the summary already knows why.
    if (state == "login") {
      login_hit = true;
      _stop = true;
    }
    QString notice;
    if (state == "bg_started") notice = "bg";
    else if (state == "bg_fallback") notice = "fallback";
    else if (state == "hidden") notice = "hidden";
    _human(notice);
    return stop_reply(_stop);
  }

  // Returned normally, so it goes out with status 200; a known path with the wrong method ends
  // here as well.
  return {{"error", "unknown"}};
}

}  // namespace bridge
