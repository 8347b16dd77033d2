// Driver of the ranged-download benchmark (bench/video_dl/ranged.sh).
//
//   ranged_bench serve <bytes> <bytes_per_second_per_connection or 0> [plain]
//       serves a generated file of <bytes> at /v.mp4 on a free loopback port with byte ranges
//       (without them when "plain" is given),
//       prints the URL on one line, and serves until it is terminated
//   ranged_bench get <url> <out>
//       saves <url> into <out> with download_file (direct connection) and prints
//       "seconds <s> maxrss_kib <n>" (the peak resident memory of this process)
//   ranged_bench check <out> <bytes>
//       exits 0 when <out> holds exactly the generated file of <bytes>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/http_server.h"
#include "video_dl/download_file.h"
#include "video_dl/net.h"

namespace {

int serve(std::uint64_t size, double rate, bool ranges) {
  testsupport::HttpServer srv;
  testsupport::Reply r;
  r.generated = size;
  r.content_type = "video/mp4";
  r.rate = rate;
  r.ranges = ranges;
  srv.set("/v.mp4", r);
  std::cout << srv.url("/v.mp4") << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int get(const std::string& url, const std::string& out) {
  video_dl::NET.mode = "direct";
  auto t0 = std::chrono::steady_clock::now();
  try {
    video_dl::download_file(url, out);
  } catch (const std::exception& e) {
    std::cerr << "download failed: " << e.what() << "\n";
    return 1;
  }
  std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("seconds %.3f maxrss_kib %ld\n", dt.count(), ru.ru_maxrss);
  return 0;
}

int check(const std::string& out, std::uint64_t size) {
  std::ifstream f(out, std::ios::binary);
  const std::size_t block = 1 << 20;
  std::string buf(block, '\0');
  std::uint64_t at = 0;
  while (f) {
    f.read(buf.data(), block);
    std::size_t n = static_cast<std::size_t>(f.gcount());
    if (n == 0) break;
    if (at + n > size || std::memcmp(buf.data(), testsupport::pattern_bytes(at, n).data(), n) != 0) {
      std::cerr << "content differs near byte " << at << "\n";
      return 1;
    }
    at += n;
  }
  if (at != size) {
    std::cerr << "size " << at << " instead of " << size << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "serve" && (argc == 4 || argc == 5))
    return serve(std::stoull(argv[2]), std::stod(argv[3]), argc == 4 || std::string(argv[4]) != "plain");
  if (cmd == "get" && argc == 4) return get(argv[2], argv[3]);
  if (cmd == "check" && argc == 4) return check(argv[2], std::stoull(argv[3]));
  std::cerr << "usage: ranged_bench serve <bytes> <rate> | get <url> <out> | check <out> <bytes>\n";
  return 2;
}
