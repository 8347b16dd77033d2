// A local media server standing in for the service's media hosts, reached as the job's HTTP
// proxy (NET "custom"), plus small HLS files made by ffmpeg.
#pragma once

#include "bridge_support.h"
#include "support/http_server.h"
#include "video_dl/net.h"

namespace bridge_test {

// Sets NET to the media server for the life of the object.
class MediaProxy {
 public:
  MediaProxy() {
    saved_ = video_dl::NET;
    video_dl::NET.mode = "custom";
    video_dl::NET.custom = srv.authority();
  }
  ~MediaProxy() { video_dl::NET = saved_; }

  testsupport::Reply image(const std::string& body, const std::string& type = "image/jpeg") {
    testsupport::Reply r;
    r.body = body;
    r.content_type = type;
    return r;
  }
  testsupport::Reply status(int code, const std::string& type = "text/html") {
    testsupport::Reply r;
    r.status = code;
    r.body = "no";
    r.content_type = type;
    return r;
  }

  testsupport::HttpServer srv;

 private:
  video_dl::NetSetting saved_;
};

// A two-second HLS stream (master playlist "master.m3u8" naming "v/index.m3u8" at 144p) in dir;
// false when ffmpeg is not there or fails.
bool make_hls(const fs::path& dir);

}  // namespace bridge_test
