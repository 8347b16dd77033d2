// The update check's network side: the update-information request and the update download.
// Both block; the window runs them on a Fetch thread. Both follow the operating system's proxy
// settings (never the job's proxy choice), verify TLS and give up when the thread is interrupted.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <stdexcept>

namespace app {

struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// GET `api` with the given User-Agent, at most `wait_ms` for the connection and for each wait
// on the answer; redirects followed (never from https down to http). A 2xx answer whose body is
// at most 64 KiB of strict UTF-8 JSON (no byte-order mark) nested at most json_read::MAX_DEPTH
// levels gives its value: an object as a QVariantMap, a list as
// a QVariantList, a text, number or boolean as itself, null as an empty QVariant. Anything else
// throws UpdateError.
QVariant update_info_request(const QUrl& api, const QByteArray& user_agent, int wait_ms = 10000);

// The file name an update address is saved under: the part before its first "?", from after its
// last "/" or "\"; every character other than ASCII letters, digits, ".", "-", "_" and "%" becomes
// "_". Empty for an address that names no file ("", ".", "..").
QString update_file_name(const QString& address);

// Whether the address (case ignored, query cut) names a file the update downloads: ".zip" or ".exe".
bool is_update_file(const QString& address);

// Downloads `address` (https only) into `folder` under update_file_name(): written to a hidden
// temporary name beside it and renamed over any older file only when complete (a body shorter
// than its Content-Length, an error status or an interruption leaves nothing). No time limit on
// the whole download; `stall_ms` without a byte ends it. Returns the saved file's full path.
QString download_update(const QString& address, const QString& folder, int stall_ms = 60000);

}  // namespace app
