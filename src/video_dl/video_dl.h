// The best-video choice: saves one video pin from its candidate URLs (direct MP4 files first,
// highest resolution first, then HLS playlists in their order).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "video_dl/net.h"

namespace video_dl {

using OnStart = std::function<void(const std::string& kind, int res)>;

// Saves the best video among urls; returns the path of the saved file (base + ".mp4" or base + ".ts").
// Every request, and ffmpeg, uses the job's proxy setting; the job's stop ends whatever runs
// (a transfer, a retry pause, ffmpeg) within a moment.
// Throws std::runtime_error (or a subclass) with the message: "stopped" on a stop, "no video url",
// or the last candidate's failure.
// While it runs nothing in base's folder is named "<id>." + anything (base = folder/<id>): every
// candidate is saved under a hidden temporary name and only the finished file is moved to its
// final name; whatever a failed or stopped candidate leaves is removed.
std::string download_best(const std::vector<std::string>& urls, const std::string& base,
                          const JobContext& job = {}, OnStart on_start = {});

// The resolution a media URL's name suggests ("720p", "480w", "V_720P"); 0 when it names none.
int _res(const std::string& u);

}  // namespace video_dl
