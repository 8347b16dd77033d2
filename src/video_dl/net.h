// The process-wide proxy setting and the one GET through which every download of a job goes.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tls_trust.h"

namespace video_dl {

// The user's proxy choice: mode "system", "direct" or "custom" (anything else acts as "system");
// custom holds the proxy text as typed. Written by the window before a job, read by every GET.
struct NetSetting {
  std::string mode{"system"};
  std::string custom;
};
extern NetSetting NET;

// A test without arguments that answers true once the job is to stop; called from any thread.
using StopTest = std::function<bool()>;

// What every download of one job shares: the proxy setting the job took when it started (none:
// NET as it stands at each use) and the job's stop test. A job hands its own copy to all its
// downloads, so writing NET for the next job never reaches a download still running; a stop
// ends the transfers under way, the retries and the waits of the job.
struct JobContext {
  std::optional<NetSetting> net;
  StopTest stop;

  JobContext() = default;
  JobContext(NetSetting n, StopTest s) : net(std::move(n)), stop(std::move(s)) {}
  // A stop test alone, for callers that keep reading NET.
  template <class F>
    requires std::is_invocable_r_v<bool, F&> && (!std::same_as<std::remove_cvref_t<F>, JobContext>)
  JobContext(F f) : stop(std::move(f)) {}  // NOLINT: a stop test stands for its context

  // Whether the job has been stopped.
  bool stopped() const { return stop && stop(); }
  // The proxy setting in force for this job.
  NetSetting setting() const;
};

// The fixed desktop User-Agent of every download request.
extern const std::string UA;
// The home page of the service, sent as Referer.
extern const std::string REFERER;

using Headers = std::vector<std::pair<std::string, std::string>>;  // ordered
// {"User-Agent", UA}, {"Referer", REFERER}: the default headers of every GET.
extern const Headers HEADERS;

// A proxy URL for the text p ("http://" added when it has no scheme, "socks://" read as
// "socks5://"), or none when p holds nothing but white space.
std::optional<std::string> normalize_proxy(std::optional<std::string_view> p);
// The proxy a download must use now according to NET, or none for a direct connection.
std::optional<std::string> effective_proxy();
// The same for the given setting instead of NET.
std::optional<std::string> effective_proxy(const NetSetting& net);

// Transport failures, a refused URL scheme, and error statuses through raise_for_status.
class NetError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

struct GetOptions {
  std::optional<Headers> headers;  // none: HEADERS; given: replaces HEADERS wholly
  double timeout = 20;             // connect + every single wait for data, not total time
  bool stream = false;             // true: returned after the headers, body pulled by next_chunk
  bool allow_redirects = true;
  // The job this GET belongs to: its proxy setting, and its stop test, which ends the GET
  // under way (connecting, waiting or reading) with the failure "stopped". None: NET, no stop.
  const JobContext* job = nullptr;
};

// One reply of http_get. Not thread-safe: one reply belongs to one thread at a time.
class Response {
 public:
  virtual ~Response();
  int status() const;
  bool ok() const;                 // status < 400
  void raise_for_status() const;   // throws NetError on 4xx/5xx
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive; repeats joined by ", "
  const std::string& content();    // whole body as bytes (reads the rest when streamed)
  std::string text();              // body as text (UTF-8; an ISO-8859-1 charset is converted)
  // Fills chunk with up to max bytes (exactly max but for the last one); false at the end of the
  // body; throws NetError on a broken body (after handing over the bytes that came). Streamed
  // replies are pulled from the network as the caller reads; others are cut from content().
  bool next_chunk(std::string& chunk, std::size_t max);
  void close();

  // The URL of the reply after redirects.
  const std::string& url() const;
  // Every header of the final reply in arrival order.
  const Headers& headers() const;

  struct Impl;

 protected:
  explicit Response(std::unique_ptr<Impl> impl);
  friend std::unique_ptr<Response> http_get(const std::string& url, const GetOptions& opts);

 private:
  std::unique_ptr<Impl> impl_;
};

// libcurl's CURLOPT_SSL_OPTIONS bits for the way the system trusts servers (0: nothing to add).
long _ssl_options(const platform::TlsTrust& trust);

// One GET of url (http or https only, redirects too) through a fresh client, with the proxy of
// the job's setting (NET without one). Replies are returned whatever their status; failures throw NetError.
std::unique_ptr<Response> http_get(const std::string& url, const GetOptions& opts = {});

}  // namespace video_dl
