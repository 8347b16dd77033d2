/*
 * Turns the download job's log keys into English lines through one constant table, with a
 * signature that lets the function itself be passed to the job as its text lookup, as the
 * boardlift_job tool does.
 */
#include "support/log_texts.h"

#include <map>

namespace testsupport {

QString english_log_text(const QString& key) {
  // Built on the first call and kept for later ones. Placeholders in braces, such as {id} or
  // {reason}, are handed back unfilled: "log_ok" gives "✓ {id}", and putting the real value in is
  // left to the caller.
  static const std::map<QString, QString> texts = {
      {"log_launch", "Opening the browser…"},
      {"log_no_browser", "Could not find Chrome / Edge on this computer."},
      {"log_no_start", "✗ Chrome could not start: {reason}"},
      {"log_ext_missing",
       "No answer from the browser — the helper extension is probably not installed in this profile."},
      {"log_no_page",
       "No answer from the Pinterest page — it did not load or did not answer, although the helper is active in this "
       "profile."},
      {"log_limit_reached", "The number you asked for was reached — finishing."},
      {"log_lost", "The Chrome tab stopped responding — finished."},
      {"log_error", "Error: {err}"},
      {"log_connected", "Connected to the Chrome tab."},
      {"log_video_find", "🎬 Video pin {id}: looking for the video…"},
      {"log_ok", "✓ {id}"},
      {"log_fail", "✗ {id} — could not download"},
      {"log_video_none", "✗ Video {id}: no video stream found on that pin"},
      {"log_video_dl", "🎬 Video {id}: downloading ({kind} {q})…"},
      {"log_video_ok", "✓ Video {id} saved ({size} MB)"},
      {"log_video_fail", "✗ Video {id}: download failed — {err}"},
  };
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

}  // namespace testsupport
