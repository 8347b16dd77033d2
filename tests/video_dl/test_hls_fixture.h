// Shared pieces of the HLS and best-video tests: temporary folders, real HLS streams made by
// ffmpeg at test time, ffprobe checks of saved files, and environment switches (PATH, current
// folder, proxy setting) that are undone when the test ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/test_util.h"
#include "video_dl/net.h"

namespace hlstest {

namespace fs = std::filesystem;

// Temporary folders, environment variables and the current folder for one scope.
using testsupport::CurrentDir;
using testsupport::TempDir;
using EnvVar = testsupport::ScopedEnv;

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};
// Runs a program with an argument list and waits for it.
RunResult run(const std::string& program, const std::vector<std::string>& args);

// One HLS stream made by ffmpeg from lavfi sources (testsrc picture, sine tone).
struct StreamSpec {
  int width = 160;
  int height = 120;
  double seconds = 3;
  double segment = 1;     // target segment length, seconds
  bool video = true;
  bool audio = true;
  bool fmp4 = false;      // fragmented MP4 segments with an initialisation map
  bool aes = false;       // AES-128, key at key_uri (written to folder/key.bin)
  std::string key_uri = "key.bin";
  int bitrate_k = 0;      // video bit rate in kbit/s, 0 for the encoder's default
};
// Writes dir/index.m3u8 and its segments; throws when ffmpeg fails.
void make_hls(const fs::path& dir, const StreamSpec& spec);

// Makes the stream of spec in root/sub and serves that folder at "/<sub>/".
void serve_hls(testsupport::HttpServer& srv, const fs::path& root, const StreamSpec& spec,
               const std::string& sub = "s");
// The streams a master playlist of the tests names: "v120" and "v240" (picture only, 2 s) and
// "aud" (sound only).
void serve_variant_streams(testsupport::HttpServer& srv, const fs::path& root);

// The segment files a media playlist names, in order (initialisation map first).
std::vector<std::string> playlist_entries(const fs::path& playlist);

// What ffprobe sees in a media file.
struct Probe {
  bool ok = false;
  bool video = false;
  bool audio = false;
  int height = 0;
  double duration = 0;
  std::string format;  // format_name, e.g. "mov,mp4,m4a,3gp,3g2,mj2" or "mpegts"
};
Probe probe(const fs::path& file);

// Names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir);
// Names in a folder that begin with prefix (e.g. "<id>.").
std::vector<std::string> names_with_prefix(const fs::path& dir, const std::string& prefix);


// Sets NET for the scope (tests start from "direct": the machine's proxy settings never count).
class NetScope {
 public:
  explicit NetScope(std::string mode = "direct", std::string custom = {});
  ~NetScope();

 private:
  video_dl::NetSetting old_;
};

// A folder holding an "ffmpeg" wrapper that logs each argument list to log_path (one argument
// per line, records separated by a line "--end--") and then runs the real ffmpeg.
struct FfmpegSpy {
  explicit FfmpegSpy(const fs::path& dir);
  fs::path folder;
  fs::path log_path;
  // The logged argument lists, oldest first.
  std::vector<std::vector<std::string>> calls() const;
};

// The real ffmpeg and ffprobe, looked up on the PATH the test process started with.
const std::string& real_ffmpeg();
const std::string& real_ffprobe();

}  // namespace hlstest
