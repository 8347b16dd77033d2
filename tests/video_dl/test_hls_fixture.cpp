/*
 * Makes short HLS test streams with ffmpeg, puts them on the test HTTP server and reads finished
 * files back through ffprobe. Stream making and probing both go through run, which starts a
 * program and waits for it to end. The program paths are looked up once at start-up and shared
 * from then on, so tests may replace PATH freely. A stream that cannot be made throws, while a
 * file that cannot be probed only gives a result without ok set. Two helpers support the tests
 * around this: one swaps the global network setting for a scope, the other logs the arguments
 * ffmpeg is started with.
 */
#include "test_hls_fixture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/command_search.h"

namespace hlstest {

using testsupport::read_file;
using testsupport::write_file;

namespace {

// The path is made absolute at once, because tests change the current folder and a relative match
// would then point elsewhere.
std::optional<std::string> find_program(const char* name) {
  auto p = platform::find_command(name);
  if (!p) return std::nullopt;
  return fs::absolute(*p).string();
}

// Looked up while the process still has its own PATH; a missing one fails the tests that use
// it (the others still run, as under Windows, where there is no ffmpeg).
const std::optional<std::string> g_ffmpeg_found = find_program("ffmpeg");
const std::optional<std::string> g_ffprobe_found = find_program("ffprobe");

// The error is raised on use and not during start-up, where an exception would end the process
// before a test ran. The returned reference is to the global itself and stays valid.
const std::string& must(const std::optional<std::string>& found, const char* name) {
  if (!found) throw std::runtime_error(std::string(name) + " is not installed");
  return *found;
}

// Stream formatting drops trailing zeros, so 2.0 becomes "2" and 0.5 stays "0.5".
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

const std::string& real_ffmpeg() { return must(g_ffmpeg_found, "ffmpeg"); }
const std::string& real_ffprobe() { return must(g_ffprobe_found, "ffprobe"); }

// Arguments are passed as a list without a shell, so spaces and quotes in paths need no escaping.
RunResult run(const std::string& program, const std::vector<std::string>& args) {
  QProcess p;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  p.setInputChannelMode(QProcess::ManagedInputChannel);
  p.start(QString::fromStdString(program), list);
  RunResult r;
  // If the program does not start, only the error text is filled in and code keeps its initial
  // value.
  if (!p.waitForStarted(-1)) {
    r.err = p.errorString().toStdString();
    return r;
  }
  // Closing the input gives a child that reads it an end of file instead of an endless wait, which
  // matters because the next line waits without a time limit.
  p.closeWriteChannel();
  p.waitForFinished(-1);
  // After a crash the exit code means nothing, so -1 is reported instead.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// Builds one ffmpeg command in the order it needs: generated inputs, then encoders, then HLS
// options, with the playlist name last. The source files are synthetic, so no sample media is
// required.
void make_hls(const fs::path& dir, const StreamSpec& s) {
  fs::create_directories(dir);
  const std::string secs = num(s.seconds);
  std::vector<std::string> a{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  if (s.video) {
    a.insert(a.end(), {"-f", "lavfi", "-i",
                       "testsrc=size=" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                           ":rate=10:duration=" + secs});
  }
  if (s.audio) {
    a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=" + secs});
  }
  if (s.video) {
    // A key frame every `segment` seconds, so that segments are cut where asked.
    const int gop = std::max(1, static_cast<int>(s.segment * 10 + 0.5));
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                       std::to_string(gop), "-keyint_min", std::to_string(gop), "-sc_threshold", "0"});
    if (s.bitrate_k > 0) a.insert(a.end(), {"-b:v", std::to_string(s.bitrate_k) + "k"});
  }
  if (s.audio) a.insert(a.end(), {"-c:a", "aac", "-b:a", "32k"});
  // A list size of 0 keeps every segment in the playlist; ffmpeg's default would keep only the
  // last few.
  a.insert(a.end(), {"-f", "hls", "-hls_time", num(s.segment), "-hls_list_size", "0",
                     "-hls_playlist_type", "vod"});
  if (s.fmp4) {
    a.insert(a.end(), {"-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4",
                       "-hls_segment_filename", (dir / "seg%03d.m4s").string()});
  } else {
    a.insert(a.end(), {"-hls_segment_filename", (dir / "seg%03d.ts").string()});
  }
  if (s.aes) {
    std::string key(16, '\0');
    // AES-128 takes a key of 16 bytes, drawn afresh for each stream.
    for (auto& c : key) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    write_file(dir / "key.bin", key);
    // The first line is the address written into the playlist for players, the second the local
    // file from which ffmpeg reads the key while encrypting.
    write_file(dir / "key.info", s.key_uri + "\n" + (dir / "key.bin").string() + "\n");
    a.insert(a.end(), {"-hls_key_info_file", (dir / "key.info").string()});
  }
  a.push_back((dir / "index.m3u8").string());
  const auto r = run(real_ffmpeg(), a);
  if (r.code != 0) throw std::runtime_error("ffmpeg could not make the test stream: " + r.err);
}

// sub names both the folder under root and the address prefix, so streams with different names can
// share one server.
void serve_hls(testsupport::HttpServer& srv, const fs::path& root, const StreamSpec& spec,
               const std::string& sub) {
  make_hls(root / sub, spec);
  srv.serve_dir("/" + sub + "/", root / sub);
}

// Video and sound are made as separate streams; the master playlist that ties them together is
// left to the caller.
void serve_variant_streams(testsupport::HttpServer& srv, const fs::path& root) {
  serve_hls(srv, root, {.width = 160, .height = 120, .seconds = 2, .audio = false}, "v120");
  serve_hls(srv, root, {.width = 320, .height = 240, .seconds = 2, .audio = false}, "v240");
  serve_hls(srv, root, {.seconds = 2, .video = false}, "aud");
}

// Returns the files a player would need in order, with the initialisation file moved to the front
// and a trailing carriage return removed from each line.
std::vector<std::string> playlist_entries(const fs::path& playlist) {
  std::vector<std::string> out;
  std::istringstream in(read_file(playlist));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#EXT-X-MAP:", 0) == 0) {
      // For #EXT-X-MAP:URI="init.mp4", q is 11, the name starts at 16 and the closing quote is at
      // 24, which leaves 8 characters.
      auto q = line.find("URI=\"");
      out.insert(out.begin(), line.substr(q + 5, line.find('"', q + 5) - q - 5));
    } else if (!line.empty() && line[0] != '#') {
      out.push_back(line);
    }
  }
  return out;
}

Probe probe(const fs::path& file) {
  const auto r = run(real_ffprobe(), {"-v", "error", "-show_entries",
                                 "stream=codec_type,height:format=duration,format_name", "-of",
                                 "json", file.string()});
  Probe p;
  // Returned with ok not yet set; it becomes true only after the output has been read.
  if (r.code != 0) return p;
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  for (const auto& v : doc.value("streams").toArray()) {
    const auto st = v.toObject();
    const auto type = st.value("codec_type").toString();
    if (type == "video") {
      p.video = true;
      p.height = st.value("height").toInt();
    } else if (type == "audio") {
      p.audio = true;
    }
  }
  const auto format = doc.value("format").toObject();
  // ffprobe writes the duration as a JSON string, so it is converted by way of text; a missing one
  // becomes 0.
  p.duration = format.value("duration").toString().toDouble();
  p.format = format.value("format_name").toString().toStdString();
  p.ok = true;
  return p;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so sorting is what makes the list comparable.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> names_with_prefix(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& n : names_in(dir))
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  return out;
}

// The whole setting is copied into old_ before the body changes it, so nested scopes restore
// correctly when they end in reverse order.
NetScope::NetScope(std::string mode, std::string custom) : old_(video_dl::NET) {
  video_dl::NET.mode = std::move(mode);
  video_dl::NET.custom = std::move(custom);
}
NetScope::~NetScope() { video_dl::NET = old_; }

FfmpegSpy::FfmpegSpy(const fs::path& dir) : folder(dir / "spybin"), log_path(dir / "spy.log") {
  fs::create_directories(folder);
  const fs::path script = folder / "ffmpeg";
  // Each argument is logged as hex on a line of its own, "-y" as 2d79, because the header block
  // contains line breaks that would split a plain log. The script sets its own PATH, since tests
  // narrow it to the spy's folder and od and tr must still be found. exec then hands over to the
  // real ffmpeg, so its output and exit status reach the caller.
  write_file(script,
             "#!/bin/sh\nPATH=/usr/bin:/bin\n"
             "{ for a in \"$@\"; do printf '%s' \"$a\" | od -An -v -tx1 | tr -d ' \\n'; echo; done;"
             " echo --end--; } >> '" + log_path.string() + "'\n"
             "exec '" + real_ffmpeg() + "' \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::vector<std::string>> FfmpegSpy::calls() const {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(read_file(log_path));
  std::vector<std::string> cur;
  for (std::string line; std::getline(in, line);) {
    // Hex lines contain only digits and the letters a to f, so no argument can be mistaken for
    // this marker.
    if (line == "--end--") {
      out.push_back(std::move(cur));
      // A moved-from vector has unspecified content, so it is emptied before the next call is
      // collected.
      cur.clear();
      continue;
    }
    std::string arg;
    // Two hex digits make one byte; an empty line skips the loop and is kept as an empty argument.
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      arg += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    cur.push_back(std::move(arg));
  }
  return out;
}

}  // namespace hlstest
