// The download job against its ceiling: a job of picture pins at pause 0 fetched through a local
// media server (the job's proxy), against three parallel curl loops fetching the same files
// through the same proxy; then the bridge's reply time for POST /items with 25 pins.
#include "bridge/ext_worker.h"
#include "browsers/browsers.h"
#include "support/http_server.h"
#include "video_dl/net.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string raw_post(int port, const std::string& token, const std::string& path, const std::string& body) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "";
  }
  std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + token +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body;
  (void)!::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Env {
  fs::path root;
  Env() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("boardlift-bridge-bench-" + std::to_string(rd()));
    fs::create_directories(root / "bin");
    const fs::path chrome = root / "bin" / "google-chrome-stable";
    std::ofstream(chrome) << "#!/bin/sh\nfor a; do last=$a; done\nprintf '%s' \"$last\" > '" << (root / "launch.tmp").string()
                          << "'\n/bin/mv '" << (root / "launch.tmp").string() << "' '" << (root / "launch").string() << "'\n";
    fs::permissions(chrome, fs::perms::owner_all);
    const std::string path = (root / "bin").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    browsers::reload_environment();
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Port and token of the job's launch.
  std::pair<int, std::string> wait_launch() {
    const fs::path f = root / "launch";
    for (int i = 0; i < 2000 && !fs::exists(f); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string last = read_all(f);
    fs::remove(f);
    auto at = last.find("#olvenstra=") + 11;
    auto colon = last.find(':', at);
    return {std::atoi(last.substr(at, colon - at).c_str()), last.substr(colon + 1)};
  }
};

QString no_text(const QString& k) { return k; }

// Saves n pins through one job; returns pins saved per second, from the first POST to the last save.
double run_job(Env& env, int n, const fs::path& out) {
  bridge::ExtWorker job("https://www.pinterest.com/bench/board/", QString::fromStdString(out.string()), "images", 0, 0,
                        no_text, "chrome", "Default");
  std::atomic<int> finished{0};
  Clock::time_point last_save;
  std::mutex m;
  QObject::connect(&job, &bridge::ExtWorker::stats, &job, [&](int ok, int, int failed) {
    std::lock_guard g(m);
    if (ok + failed > finished) {
      finished = ok + failed;
      last_save = Clock::now();
    }
  }, Qt::DirectConnection);
  job.start();
  auto [port, token] = env.wait_launch();
  (void)raw_post(port, token, "/job", "");
  const auto t0 = Clock::now();
  for (int i = 0; i < n; i += 25) {
    json pins = json::array();
    for (int k = i; k < std::min(n, i + 25); ++k)
      pins.push_back({{"id", std::to_string(1000000 + k)}, {"src", "http://i.pinimg.com/236x/b/" + std::to_string(k) + ".jpg"}});
    raw_post(port, token, "/items", json{{"pins", pins}}.dump());
  }
  const double posted = seconds_since(t0);
  raw_post(port, token, "/progress", json{{"state", "done"}}.dump());
  job.wait();
  if (std::getenv("BRIDGE_BENCH_DEBUG")) std::fprintf(stderr, "  job: %d pins posted in %.3f s\n", n, posted);
  std::lock_guard g(m);
  if (job.ok.load() != n) std::cerr << "bridge bench: only " << job.ok.load() << " of " << n << " saved\n";
  return n / std::chrono::duration<double>(last_save - t0).count();
}

// Three curl processes, each fetching its third of the files in one loop through the proxy.
// The like-for-like peer opens a connection per file (HTTP/1.0), as every GET of the job does by
// design; with keep_alive the loops reuse their connections, shown for comparison only.
double run_curl(const Env& env, const std::string& proxy, int n, const fs::path& out, bool keep_alive) {
  fs::create_directories(out);
  for (int w = 0; w < 3; ++w) {
    std::ofstream cfg(env.root / ("curl" + std::to_string(w) + ".cfg"));
    for (int k = w; k < n; k += 3)
      cfg << "url = \"http://i.pinimg.com/originals/b/" << k << ".jpg\"\noutput = \"" << (out / (std::to_string(k) + ".jpg")).string()
          << "\"\n";
  }
  const auto t0 = Clock::now();
  std::string cmd;
  const std::string http = keep_alive ? "" : " --http1.0";
  for (int w = 0; w < 3; ++w)
    cmd += "curl -s -f" + http + " --proxy http://" + proxy + " -K '" +
           (env.root / ("curl" + std::to_string(w) + ".cfg")).string() + "' & ";
  cmd += "wait";
  if (std::system(cmd.c_str()) != 0) std::cerr << "bridge bench: curl failed\n";
  return n / seconds_since(t0);
}

// Three threads, each fetching its third of the files with http_get and saving them as the job
// does, through a temporary file of a random name beside them and a rename: the job's download
// path without the job around it.
double run_gets(int n, const fs::path& out) {
  fs::create_directories(out);
  const auto t0 = Clock::now();
  std::vector<std::thread> ts;
  for (int w = 0; w < 3; ++w)
    ts.emplace_back([&, w] {
      std::mt19937_64 rng(std::random_device{}());
      for (int k = w; k < n; k += 3) {
        video_dl::GetOptions o;
        o.timeout = 30;
        auto r = video_dl::http_get("http://i.pinimg.com/originals/b/" + std::to_string(k) + ".jpg", o);
        const std::string& body = r->content();
        char name[64];
        std::snprintf(name, sizeof name, ".part-%d-%016llx.tmp", k, static_cast<unsigned long long>(rng()));
        const fs::path tmp = out / name;
        {
          std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
          f.write(body.data(), static_cast<std::streamsize>(body.size()));
          f.close();
          if (!f) std::cerr << "bridge bench: cannot write " << tmp << "\n";
        }
        fs::rename(tmp, out / (std::to_string(k) + ".jpg"));
      }
    });
  for (auto& t : ts) t.join();
  return n / seconds_since(t0);
}

// Reply times of POST /items with 25 pins, in ms: pins already saved, or video pins that wait for
// their URLs; either way no download runs.
std::pair<double, double> items_reply_times(Env& env, const fs::path& out, int requests, bool video) {
  bridge::ExtWorker job("https://www.pinterest.com/bench/board/", QString::fromStdString(out.string()), "images", 0, 0,
                        no_text, "chrome", "Default");
  job.start();
  auto [port, token] = env.wait_launch();
  raw_post(port, token, "/job", "");
  std::vector<double> ms;
  for (int r = 0; r < requests; ++r) {
    json pins = json::array();
    for (int k = 0; k < 25; ++k) {
      json p = {{"id", std::to_string(1000000 + (r * 25 + k) % 2000)}, {"src", "http://i.pinimg.com/236x/x.jpg"}};
      if (video) p["video"] = true;
      pins.push_back(p);
    }
    const std::string body = json{{"pins", pins}}.dump();
    const auto t = Clock::now();
    raw_post(port, token, "/items", body);
    ms.push_back(seconds_since(t) * 1000);
  }
  job.stop();
  job.wait();
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  Env env;
  // A fresh media server for every measured run: the test server keeps each connection's thread
  // until it stops, and a run makes thousands of connections, so a run after others would pay
  // for their threads.
  std::unique_ptr<testsupport::HttpServer> media;
  auto fresh_media = [&] {
    media.reset();
    media = std::make_unique<testsupport::HttpServer>();
    testsupport::Reply r;
    r.generated = size;
    r.content_type = "image/jpeg";
    for (int k = 0; k < n; ++k) media->set("http://i.pinimg.com/originals/b/" + std::to_string(k) + ".jpg", r);
    video_dl::NET.mode = "custom";
    video_dl::NET.custom = media->authority();
  };

  // Rounds of the job and its peers one right after the other, so that a change of the
  // machine's load between them cannot pass for a difference; the ratios are taken in each round
  // and the median round reported. Each round starts with the next of the three, so that none
  // always runs first or last.
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::vector<double> ratios, get_ratios, jobs, curls, gets;
  for (int r = 0; r < rounds; ++r) {
    double curl_rate = 0, gets_rate = 0, job_rate = 0;
    for (int k = 0; k < 3; ++k) {
      fresh_media();
      switch ((r + k) % 3) {
        case 0:
          curl_rate = run_curl(env, media->authority(), n, env.root / "curl", false);
          fs::remove_all(env.root / "curl");
          break;
        case 1:
          gets_rate = run_gets(n, env.root / "gets");
          fs::remove_all(env.root / "gets");
          break;
        default:
          fs::remove_all(env.root / "job");
          job_rate = run_job(env, n, env.root / "job");
      }
    }
    std::printf("round %d: job %8.1f pins/s, 3x http_get %8.1f files/s, 3x curl (a connection a file) %8.1f files/s, "
                "job/http_get %.2f, job/curl %.2f\n",
                r + 1, job_rate, gets_rate, curl_rate, job_rate / gets_rate, job_rate / curl_rate);
    std::fflush(stdout);
    ratios.push_back(job_rate / curl_rate);
    get_ratios.push_back(job_rate / gets_rate);
    jobs.push_back(job_rate);
    curls.push_back(curl_rate);
    gets.push_back(gets_rate);
  }
  auto median_of = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  fresh_media();
  const double curl_ka_rate = run_curl(env, media->authority(), n, env.root / "curl", true);
  fs::remove_all(env.root / "curl");
  std::printf("pictures: %d of %zu bytes, pause 0, through the local media proxy, median of %d rounds\n", n, size, rounds);
  std::printf("  job                          %8.1f pins/s\n", median_of(jobs));
  std::printf("  3x http_get loops            %8.1f files/s  (the job's GET alone)\n", median_of(gets));
  std::printf("  3x curl, a connection a file %8.1f files/s\n", median_of(curls));
  std::printf("  3x curl, keep-alive          %8.1f files/s\n", curl_ka_rate);
  std::printf("  ratio job/http_get  %.2f  (goal >= 0.95)\n", median_of(get_ratios));
  std::printf("  ratio job/curl      %.2f  (goal >= 0.90)\n", median_of(ratios));
  std::printf("  ratio job/curl keep-alive  %.2f  (for comparison: the job opens a connection per GET)\n",
              median_of(jobs) / curl_ka_rate);

  const auto [median, p99] = items_reply_times(env, env.root / "job", 400, false);
  std::printf("POST /items with 25 pins (all saved already, %d files in the folder): median %.2f ms, p99 %.2f ms\n",
              n, median, p99);
  fs::remove_all(env.root / "job");
  fs::create_directories(env.root / "empty");
  const auto [median0, p990] = items_reply_times(env, env.root / "empty", 400, true);
  std::printf("POST /items with 25 new video pins waiting for URLs (empty folder): median %.2f ms, p99 %.2f ms\n", median0, p990);
  return 0;
}
