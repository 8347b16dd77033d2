// Saving one plain video file: a one-byte probe, then byte ranges fetched at once by a pool of
// workers into a file sized to the full length, or one plain stream when the server takes no
// ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video_dl/net.h"

namespace video_dl {

constexpr int DEFAULT_THREADS = 6;                // default worker limit
constexpr std::int64_t BYTES_PER_WORKER = 262144;  // one worker per whole 256 KiB of the file
constexpr std::size_t STREAM_CHUNK = 262144;      // chunk of the single stream
constexpr std::size_t PART_CHUNK = 131072;        // chunk of a ranged part
constexpr int PART_ATTEMPTS = 5;                  // attempts per range, numbered 0 to 4
constexpr double PROBE_TIMEOUT = 20;              // seconds
constexpr double TRANSFER_TIMEOUT = 30;           // single stream and each part attempt

// Result of the probe: total length (0 when unknown) and whether the server answers ranges.
struct ProbeResult {
  std::int64_t total = 0;
  bool ranged = false;
};

// Both bounds inclusive.
struct ByteRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// The worker count, the length of every range but the last, and the ranges in file order.
struct RangePlan {
  int workers = 1;
  std::int64_t step = 0;
  std::vector<ByteRange> ranges;
};

// Asks for bytes 0-0: (total from Content-Range, true) on 206 with Content-Range, else
// (Content-Length or 0, false). Throws on a transport failure, an error status or a length
// that is not a number.
ProbeResult probe(const std::string& url, const JobContext& job = {});

// The plan for a ranged download of total (> 0) bytes with at most `threads` workers.
RangePlan range_plan(std::int64_t total, int threads);

// Saves url into out (its folder must exist) and returns out. Throws std::runtime_error with
// "stopped" when stop answered true, "part {start}-{end} failed" when a range used all its
// attempts, or the failure of the probe, the single stream or the file system.
// A stop ends the GETs under way and the pauses between attempts, not only the next chunk.
std::string download_file(const std::string& url, const std::string& out, int threads = DEFAULT_THREADS,
                          const JobContext& job = {});

// Pause after failed attempt n (0-based) of a part: 1.5 * (n + 1) seconds.
double retry_pause(int attempt);
// Test seam: how a part waits out its pause between attempts (none: the thread sleeps, as in
// the program). A test may record the pauses instead of sleeping them.
void set_retry_sleep(std::function<void(double seconds)> sleep);

}  // namespace video_dl
