// HLS: reading a master playlist, saving a stream through ffmpeg, or fetching its segments
// ourselves (through the job's proxy, SOCKS included) and joining or remuxing them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "video_dl/video_dl.h"

namespace video_dl {

// Attribute list of a playlist tag (the text after the tag's first ":") to a map of name to
// value, quotes removed; quoted values may hold commas. Never fails.
std::map<std::string, std::string> parse_attrs(std::string_view s);

// What to fetch for one HLS candidate.
struct HlsVariant {
  std::string url;                       // media playlist URL
  std::optional<std::string> audio_url;  // audio rendition's playlist URL, if the variant has one
  long long height = 0;                  // 0 when unknown (or a media playlist was given)
};

// Reads the playlist at url once: a master playlist gives its variant of greatest height, then
// greatest bandwidth, with its audio group's rendition; a media playlist is returned unchanged
// (url, none, 0). Throws on a failed GET or a malformed tag.
HlsVariant best_hls_variant(const std::string& url, const JobContext& job = {});

// A playlist URI resolved against the playlist's own URL (RFC 3986 reference resolution); an
// absolute URI is kept as written.
std::string _resolve_uri(const std::string& base, const std::string& ref);

// Full path of the ffmpeg executable, or none when it cannot be found. Searched anew each call.
std::optional<std::string> _ffmpeg();

// The argument list (without the program) of the ffmpeg stream copy of url (plus audio_url when
// given) into out, with the download headers and, when px is an http(s) proxy URL, that proxy.
std::vector<std::string> _ffmpeg_copy_args(const std::string& url,
                                           const std::optional<std::string>& audio_url,
                                           const std::string& out, const std::string& px);

// The failure message of an ffmpeg run from its decoded error output: the last 300 characters
// after trimming, or fallback when nothing is left.
std::string _ffmpeg_message(const std::string& err, const std::string& fallback);

// Lets ffmpeg fetch the HLS stream itself and copy its streams into out (an .mp4 path); returns
// out. Blocks until ffmpeg has exited; a stop of the job ends ffmpeg and fails with "stopped".
// Throws "ffmpeg failed" (or ffmpeg's error text) on a non-zero exit.
std::string hls_via_ffmpeg(const std::string& url, const std::optional<std::string>& audio_url,
                           const std::string& out, const JobContext& job = {});

// Fetches the media playlist at url and writes all its segments (the initialisation map first
// when there is one), in playlist order, into out, with up to `threads` fetches at once.
// Returns true when the playlist names an initialisation map (fragmented MP4).
// Throws "Encrypted HLS needs ffmpeg.", "No segments in playlist", "segment failed", "stopped",
// or the failure of the playlist GET or of the file.
bool hls_segments(const std::string& url, const std::string& out, int threads = 6,
                  const JobContext& job = {});

// Saves the HLS video by fetching its segments itself into base + ".video.tmp" (and the audio
// rendition into base + ".audio.tmp" when ffmpeg is there to join them), then remuxes them with
// ffmpeg into base + ".mp4", or without ffmpeg renames the video file to base + ".mp4" (fragmented
// MP4) or base + ".ts". Returns the saved file's path.
std::string hls_in_process(const std::string& url, const std::optional<std::string>& audio_url,
                           const std::string& base, const JobContext& job);

}  // namespace video_dl
