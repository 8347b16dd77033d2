// The program folder on Linux and other POSIX systems; there is no application user model ID.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/program_dir.h"

namespace platform {

namespace {

// The target of /proc/self/exe, read with a growing buffer; empty when it cannot be read.
std::string self_exe() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // The kernel already gives the final path; realpath also resolves a folder link met later.
  if (char* real = ::realpath(buf.c_str(), nullptr)) {
    buf = real;
    std::free(real);
  }
  return buf;
}

}  // namespace

std::string program_dir() {
  const std::string exe = self_exe();
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

void set_app_user_model_id(const std::string&) {}

}  // namespace platform
