// The picture task: saves the original-size picture of one picture pin, then records its outcome.
#include "bridge/ext_worker.h"
#include "platform/hidden_file.h"
#include "platform/utf8_path.h"
#include "bridge/pins.h"
#include "video_dl/net.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace bridge {

namespace {

constexpr double IMAGE_TIMEOUT = 30;  // seconds, per picture request
constexpr double PAUSE_FACTOR = 1.8;  // the pause lies between delay and this times delay

bool starts_with_image(const std::optional<std::string>& ct) {
  return ct && ct->rfind("image", 0) == 0;
}

// A temporary name beside the pictures that never begins with "<id>.", so that an unfinished
// file is never taken for a saved pin.
std::filesystem::path temp_name(const std::filesystem::path& dir, const std::string& pid) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(QRandomGenerator::global()->generate64()));
  return dir / platform::u8path(".part-" + pid + "-" + buf + ".tmp");
}

}  // namespace

bool ExtWorker::_save_image(const std::string& pid, const std::string& url, const std::string& ext) {
  // Only the media host is ever asked, also for the addresses made from the posted one.
  if (!is_media_url(url)) return false;
  std::filesystem::path tmp;
  try {
    video_dl::GetOptions opts;
    opts.timeout = IMAGE_TIMEOUT;
    opts.job = &downloads;
    auto r = video_dl::http_get(url, opts);
    if (!r->ok() || !starts_with_image(r->header("content-type"))) return false;
    const std::string& data = r->content();
    tmp = temp_name(out_dir, pid);
    {
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      platform::hide_if_dotted(tmp);
      f.write(data.data(), static_cast<std::streamsize>(data.size()));
      f.close();
      if (!f) throw std::runtime_error("write failed");
    }
    platform::set_hidden(tmp, false);  // the attribute would go along
    std::filesystem::rename(tmp, out_dir / platform::u8path(pid + ext));
    tmp.clear();
    _count("images", static_cast<std::int64_t>(data.size()));
    return true;
  } catch (...) {
    if (!tmp.empty()) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
    }
    return false;
  }
}

bool ExtWorker::_fetch_image(const std::string& pid, const std::string& src) {
  if (src.empty() || !is_media_url(src)) return false;
  return _fetch_media_image(pid, src);
}

bool ExtWorker::_fetch_media_image(const std::string& pid, const std::string& src) {
  // A stop ends the candidate under way and leaves the others untried.
  for (const auto& [candidate, ext] : image_candidates(src)) {
    if (_stop) return false;
    if (_save_image(pid, candidate, ext)) return true;
  }
  if (_stop) return false;
  return _save_image(pid, src, last_resort_extension(src));
}

void ExtWorker::_image_task(const std::string& pid, const std::string& src) {
  if (_stop) {
    _finish_task(pid, false);
    return;
  }
  bool saved = false;
  if (src.empty()) {
    // nothing to fetch: the pin fails
  } else if (!is_media_url(src)) {
    // A posted address elsewhere than the media host (the bridge itself, a private address, a
    // look-alike host) is never requested through the user's proxy.
    _t("log_error", {{"err", QString::fromStdString("pin " + pid + ": the picture is not on " +
                                                    std::string(MEDIA_DOMAIN) + ": " + cut_chars(src, 80))}});
  } else {
    try {
      saved = _fetch_media_image(pid, src);  // the address is checked once, here
    } catch (...) {
      saved = false;
    }
  }
  double pause = 0;
  if (!_stop && delay > 0) pause = delay + QRandomGenerator::global()->generateDouble() * (PAUSE_FACTOR - 1) * delay;
  // paced, but a stop cuts the pause short, so that a stopped job's pool empties at once
  using clock = std::chrono::steady_clock;
  const auto until = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(pause));
  for (auto now = clock::now(); !_stop && now < until; now = clock::now())
    std::this_thread::sleep_for(std::min<clock::duration>(until - now, std::chrono::milliseconds(20)));
  _finish_task(pid, saved);
}

void ExtWorker::_count(const std::string& kind, std::int64_t size) {
  std::lock_guard g(lock);
  if (kind == "images") ++images;
  else if (kind == "videos") ++videos;
  bytes += size;
}

void ExtWorker::_finish_task(const std::string& pid, bool ok_) {
  {
    std::lock_guard g(lock);
    if (inflight > 0) --inflight;
    if (ok_) ++ok;
    else ++failed;
  }
  _t(ok_ ? "log_ok" : "log_fail", {{"id", QString::fromStdString(pid)}});
  _emit();
}

}  // namespace bridge
