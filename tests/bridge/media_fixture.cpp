#include "media_fixture.h"

#include <cstdlib>
#include <string>

namespace bridge_test {

bool make_hls(const fs::path& dir) {
#ifdef _WIN32
  // ffmpeg is a Linux program here, and cmd.exe does not speak this command line
  (void)dir;
  return false;
#endif
  fs::create_directories(dir / "v");
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=2:size=96x144:rate=10 "
                          "-c:v mpeg2video -f hls -hls_time 1 -hls_list_size 0 -hls_segment_filename '" +
                          (dir / "v" / "seg%d.ts").string() + "' '" + (dir / "v" / "index.m3u8").string() +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return false;
  write_file(dir / "master.m3u8",
             "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=200000,RESOLUTION=96x144\nv/index.m3u8\n");
  return true;
}

}  // namespace bridge_test
