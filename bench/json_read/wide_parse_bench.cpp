// The reader of outside JSON on one wide object (a map keyed by site, as Chrome's profiles hold
// them) against nlohmann::json, which files its keys in a sorted tree and keeps no order, on the
// same text: 5,000, 20,000 and 80,000 keys, with small objects and with numbers as values. The
// library's own ordered reader, which searches its keys one by one, runs beside them on the
// smaller sizes.
#include "json_read/json_read.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One site's entry as Chrome's content settings keep it.
std::string site_value(int i) {
  return R"({"last_modified":")" + std::to_string(13340000000000000LL + i * 7919LL) +
         R"(","setting":{"lastEngagementTime":1.3345e16,"pointsAddedToday":)" + std::to_string(i % 15) +
         R"(.0,"rawScore":)" + std::to_string(i % 100) + ".5}}";
}

std::string wide_text(int keys, bool objects) {
  std::string t = "{";
  for (int i = 0; i < keys; ++i) {
    if (i) t += ',';
    t += "\"https://www.site" + std::to_string(i) + ".example:443,*\":";
    t += objects ? site_value(i) : std::to_string(i);
  }
  return t + "}";
}

// One run of f, in milliseconds.
double run_ms(const std::function<std::size_t()>& f) {
  const auto t = Clock::now();
  if (f() == 0) std::exit(1);  // the value must be used, and hold the keys
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int ordered_up_to = argc > 2 ? std::atoi(argv[2]) : 20000;  // the library's ordered reader is quadratic
  std::printf("wide JSON object, median of %d rounds (goal: json_read/nlohmann::json <= 2.00 at 80,000 keys)\n", rounds);
  for (const bool objects : {true, false}) {
    for (const int keys : {5000, 20000, 80000}) {
      const std::string text = wide_text(keys, objects);
      // Rounds of the two readers take turns, so that both meet the same load of the machine.
      std::vector<double> ours_ms, peer_ms;
      for (int r = 0; r < rounds; ++r) {
        ours_ms.push_back(run_ms([&] { return json_read::parse(text, json_read::MAX_DEPTH)->size(); }));
        peer_ms.push_back(run_ms([&] { return nlohmann::json::parse(text).size(); }));
      }
      const double ours = median(ours_ms), peer = median(peer_ms);
      std::printf("  %6d keys, %-13s %6.2f MB: json_read %8.2f ms, nlohmann::json %8.2f ms, ratio %.2f", keys,
                  objects ? "site objects," : "numbers,", text.size() / 1048576.0, ours, peer, ours / peer);
      if (keys <= ordered_up_to) {
        const double ordered = run_ms([&] { return nlohmann::ordered_json::parse(text).size(); });
        std::printf("; ordered_json::parse %.2f ms (%.1fx)", ordered, ordered / peer);
      }
      std::printf("\n");
    }
  }
  return 0;
}
