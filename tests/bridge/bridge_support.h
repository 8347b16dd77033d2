// Fixtures of the bridge tests: a temporary folder, the English log texts, a raw HTTP client
// on loopback, a recorder of a job's signals and a fake Chrome on PATH.
#pragma once

#include <gtest/gtest.h>

#include "bridge/ext_worker.h"
#include "support/test_util.h"

#include <QString>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bridge_test {

namespace fs = std::filesystem;

using testsupport::TempDir;

// The English texts of the job's log keys; unknown keys come back as themselves.
bridge::Translate english();

// One reply as it came over the wire.
struct RawReply {
  bool answered = false;          // any bytes at all
  std::string raw;                // everything the server sent
  std::string status_line;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;
  std::string failure;            // where our side of the exchange broke off, and why
  std::optional<std::string> header(const std::string& name) const;
};

// Sends request bytes to 127.0.0.1:port and reads until the server closes (at most 15 s);
// half_close ends the sending side after the bytes, as a client that sends no more.
RawReply raw_request(int port, const std::string& bytes, bool half_close = false);

// A well-formed request to the bridge; body given means POST with Content-Length.
std::string bridge_request(const std::string& method, const std::string& target, int port,
                           const std::string& token, const std::optional<std::string>& body = {},
                           const std::string& host = "");

// Records every signal of a job, in the order of emission (direct connections).
class Recorder {
 public:
  struct Event {
    std::string name;   // log, progress, stats, human, done
    QString text;       // log and human
    std::vector<long long> nums;  // progress, stats
  };
  explicit Recorder(bridge::ExtWorker& w);
  std::vector<Event> events() const;
  std::vector<QString> logs() const;
  std::optional<bridge::JobSummary> summary() const;
  // Waits (at most seconds) until done was emitted.
  bool wait_done(double seconds) const;
  // Waits until pred holds over the events.
  bool wait_for(const std::function<bool(const std::vector<Event>&)>& pred, double seconds) const;

 private:
  void add(Event e);
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Event> events_;
  std::optional<bridge::JobSummary> summary_;
};

// A fake "google-chrome-stable" first on PATH (on Windows a fake chrome.exe where Windows looks
// for Chrome): it writes its arguments, one a line, to a file and exits. The browsers module's constants are worked out again on the way in and out.
class FakeChrome {
 public:
  FakeChrome();   // installs it
  ~FakeChrome();  // puts PATH back
  FakeChrome(const FakeChrome&) = delete;
  FakeChrome& operator=(const FakeChrome&) = delete;
  // The arguments of the first launch, waiting for them at most seconds; empty when none came.
  std::vector<std::string> wait_args(double seconds) const;
  // Port and token from the last argument's "#olvenstra=PORT:TOKEN".
  static std::optional<std::pair<int, std::string>> fragment(const std::vector<std::string>& args);

 private:
  TempDir dir_;
  std::string old_path_;
  fs::path args_file_;                             // where the fake writes its arguments
  std::optional<testsupport::ScopedEnv> env_;      // Windows: where Chrome is looked for
};

// PATH without any Chrome: a folder with nothing in it, first and only (on Windows: nothing in
// any of the places Windows looks in).
class NoChrome {
 public:
  NoChrome();
  ~NoChrome();

 private:
  TempDir dir_;
  std::string old_path_;
  std::optional<testsupport::ScopedEnv> env_;  // Windows: where Chrome is looked for
};

// A job shortened for tests: tick 0.05 s, 1.5 s for the extension, 0.1 s pause after a stop.
std::unique_ptr<bridge::ExtWorker> make_job(const std::string& out_dir, int limit = 0, double delay = 0,
                                            const QString& url = "https://www.pinterest.com/u/board/",
                                            const QString& mode = "show");

// Polls pred every 10 ms until it holds (true) or seconds have passed (false).
bool poll_until(const std::function<bool()>& pred, double seconds);

// Writes a file with the given bytes.
void write_file(const fs::path& p, const std::string& data);
std::string read_file(const fs::path& p);

}  // namespace bridge_test
