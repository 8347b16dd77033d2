#include "video_dl/download_file.h"

#include "platform/error_text.h"
#include "platform/hidden_file.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "video_dl/net.h"

namespace video_dl {

namespace {

std::mutex sleep_mu;
std::function<void(double)> retry_sleep;  // test seam; empty: sleep

// A stop of the job; never retried.
class Stopped : public std::runtime_error {
 public:
  Stopped() : std::runtime_error("stopped") {}
};

// The pause after a failed attempt; a stop cuts it short (the next attempt then reports it).
void pause_after(int attempt, const JobContext& job) {
  std::function<void(double)> hook;
  {
    std::lock_guard lock(sleep_mu);
    hook = retry_sleep;
  }
  double s = retry_pause(attempt);
  if (hook) {
    hook(s);
  } else {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
    while (!job.stopped() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n";
  std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// A header value read as a decimal integer; throws when it is not one ("*" included).
std::int64_t to_int(std::string_view text) {
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    throw std::runtime_error("invalid length in reply: '" + std::string(text) + "'");
  return v;
}

Headers with_range(std::int64_t from, std::int64_t to) {
  Headers h = HEADERS;
  std::string value = "bytes=" + std::to_string(from) + "-" + (to >= 0 ? std::to_string(to) : "");
  h.emplace_back("Range", value);
  return h;
}

std::string file_error(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + platform::errno_text(errno);
}

bool stop_now(const JobContext& job) { return job.stopped(); }

// Where the body of a reply to a ranged request starts in the file: the first byte of its
// Content-Range on 206, the asked position on 206 without one, 0 on a plain (whole-body) reply.
std::int64_t reply_offset(const Response& r, std::int64_t asked) {
  if (r.status() != 206) return 0;
  auto cr = r.header("Content-Range");
  if (!cr) return asked;
  std::string_view v = trim(*cr);
  if (v.rfind("bytes", 0) == 0) v.remove_prefix(5);
  v = trim(v);
  std::size_t dash = v.find('-');
  if (dash == std::string_view::npos) return -1;
  try {
    return to_int(v.substr(0, dash));
  } catch (const std::exception&) {
    return -1;
  }
}

// One range: up to PART_ATTEMPTS GETs, each resuming at pos. Writes only bytes start..end of out:
// a reply that starts elsewhere (a server that ignored the Range) fails the attempt, and bytes
// beyond end are dropped, the range then being complete.
void part(const std::string& url, const std::string& out, const JobContext& stop,
          std::int64_t start, std::int64_t end) {
  std::int64_t pos = start;
  std::string chunk;
  chunk.reserve(PART_CHUNK);
  for (int attempt = 0; attempt < PART_ATTEMPTS; ++attempt) {
    if (stop_now(stop)) throw Stopped();
    try {
      GetOptions o;
      o.job = &stop;
      o.headers = with_range(pos, end);
      o.stream = true;
      o.timeout = TRANSFER_TIMEOUT;
      auto r = http_get(url, o);
      std::fstream f(platform::u8path(out), std::ios::in | std::ios::out | std::ios::binary);
      if (!f) throw std::runtime_error(file_error("cannot open", out));
      r->raise_for_status();
      std::int64_t at = reply_offset(*r, pos);
      if (at != pos)
        throw NetError("reply to bytes=" + std::to_string(pos) + "-" + std::to_string(end) + " starts at byte " +
                       std::to_string(at));
      f.seekp(pos);
      while (pos <= end && r->next_chunk(chunk, PART_CHUNK)) {
        if (stop_now(stop)) throw Stopped();
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), end + 1 - pos));
        f.write(chunk.data(), static_cast<std::streamsize>(n));
        if (!f) throw std::runtime_error(file_error("cannot write", out));
        pos += static_cast<std::int64_t>(n);
      }
      f.close();
      if (f.fail()) throw std::runtime_error(file_error("cannot write", out));
      r->close();
      if (pos > end) return;
      // the body ended early without a failure: ask for the rest at once
    } catch (const Stopped&) {
      throw;
    } catch (const std::exception& e) {
      // a GET ended by the stop is no failed attempt
      if (std::string_view(e.what()) == "stopped" && stop_now(stop)) throw Stopped();
      pause_after(attempt, stop);
    }
  }
  throw std::runtime_error("part " + std::to_string(start) + "-" + std::to_string(end) + " failed");
}

std::string single_stream(const std::string& url, const std::string& out, const JobContext& stop) {
  GetOptions o;
  o.job = &stop;
  o.stream = true;
  o.timeout = TRANSFER_TIMEOUT;
  auto r = http_get(url, o);
  std::ofstream f(platform::u8path(out), std::ios::out | std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error(file_error("cannot create", out));
  platform::hide_if_dotted(platform::u8path(out));
  r->raise_for_status();
  std::string chunk;
  chunk.reserve(STREAM_CHUNK);
  while (r->next_chunk(chunk, STREAM_CHUNK)) {
    if (stop_now(stop)) throw Stopped();
    f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!f) throw std::runtime_error(file_error("cannot write", out));
  }
  f.close();
  if (f.fail()) throw std::runtime_error(file_error("cannot write", out));
  r->close();
  return out;
}

}  // namespace

double retry_pause(int attempt) { return 1.5 * (attempt + 1); }

void set_retry_sleep(std::function<void(double)> sleep) {
  std::lock_guard lock(sleep_mu);
  retry_sleep = std::move(sleep);
}

ProbeResult probe(const std::string& url, const JobContext& job) {
  GetOptions o;
  o.job = &job;
  o.headers = with_range(0, 0);
  o.stream = true;
  o.allow_redirects = true;
  auto r = http_get(url, o);  // the body is never read; the reply is closed on leaving
  r->raise_for_status();
  auto cr = r->header("Content-Range");
  if (r->status() == 206 && cr) {
    std::size_t slash = cr->rfind('/');
    return {to_int(slash == std::string::npos ? std::string_view{} : std::string_view(*cr).substr(slash + 1)), true};
  }
  auto cl = r->header("Content-Length");
  return {cl ? to_int(*cl) : 0, false};
}

RangePlan range_plan(std::int64_t total, int threads) {
  RangePlan plan;
  std::int64_t q = total / BYTES_PER_WORKER;
  if (q == 0) q = 1;
  plan.workers = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, q)));
  plan.step = total / plan.workers;
  for (int i = 0; i < plan.workers; ++i) {
    std::int64_t s = i * plan.step;
    std::int64_t e = i == plan.workers - 1 ? total - 1 : (i + 1) * plan.step - 1;
    plan.ranges.push_back({s, e});
  }
  return plan;
}

std::string download_file(const std::string& url, const std::string& out, int threads, const JobContext& stop) {
  ProbeResult p = probe(url, stop);
  if (!p.ranged || p.total <= 0) return single_stream(url, out, stop);

  {
    std::ofstream f(platform::u8path(out), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error(file_error("cannot create", out));
    platform::hide_if_dotted(platform::u8path(out));
  }
  std::error_code ec;
  std::filesystem::resize_file(platform::u8path(out), static_cast<std::uintmax_t>(p.total), ec);
  if (ec) throw std::runtime_error("cannot size " + out + ": " + platform::error_text(ec));

  // One worker thread per range, all started before any is awaited.
  RangePlan plan = range_plan(p.total, threads);
  std::vector<std::exception_ptr> failures(plan.ranges.size());
  std::vector<std::thread> pool;
  pool.reserve(plan.ranges.size());
  try {
    for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
      pool.emplace_back([&, i] {
        try {
          part(url, out, stop, plan.ranges[i].start, plan.ranges[i].end);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      });
    }
  } catch (...) {
    for (auto& t : pool) t.join();
    throw;
  }
  // Every part runs to its own end; then the first failing range in range order is reported.
  for (auto& t : pool) t.join();
  for (const auto& f : failures)
    if (f) std::rethrow_exception(f);
  return out;
}

}  // namespace video_dl
