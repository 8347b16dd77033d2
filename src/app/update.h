// The update check's network side: the update-information request and the update download.
// Both block; the window runs them on a Fetch thread. Both follow the operating system's proxy
// settings (never the job's proxy choice), verify TLS and give up when the thread is interrupted.
#pragma once

#include "platform/signature.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <string>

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

// download_update() into a new folder of its own inside `parent` (the temporary folder), made
// for this one download and open to this user alone, so that no other download, however many
// run at once, can replace what it saved. A failed download leaves no folder behind.
QString download_update_apart(const QString& address, const QString& parent, int stall_ms = 60000);

// What starting a downloaded update rests on: the signature check of the held file (its path
// given) and whether the shell opens downloads here; the system's own (platform/signature.h)
// unless a test has put stand-ins in their place. Only code compiled into a test calls
// set_update_start_for_tests; an empty check puts the system's own back.
platform::Signature update_signature(const platform::HeldFile& file, const std::string& path,
                                     const std::string& publisher);
bool update_shell_opens();
void set_update_start_for_tests(std::function<platform::Signature(const std::string& path)> check, bool opens);

}  // namespace app
