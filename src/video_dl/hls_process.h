// Running ffmpeg as a child process: argument list (no shell), output captured, waited for.
#pragma once

#include <string>
#include <vector>

#include "video_dl/net.h"

namespace video_dl {

struct ProcessOutcome {
  int exit_code = -1;  // the child's exit status; -1 when it crashed
  std::string out;     // standard output, raw bytes
  std::string err;     // standard error, raw bytes
};

// Runs program with args, standard input inherited, and waits for it to exit, with no time
// limit. no_window asks Windows to open no console window for it. Throws std::runtime_error
// with the platform's message when it cannot be started, and "stopped" once stop answers true
// while it runs: the child is ended first.
ProcessOutcome _run_process(const std::string& program, const std::vector<std::string>& args,
                            bool no_window, const StopTest& stop = {});

}  // namespace video_dl
