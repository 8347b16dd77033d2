/*
 * Resolves the /proc/self/exe link and gives the folder of its target, or empty on an error.
 */
#include "platform/program_path.h"

#include "platform/utf8_path.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string program_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return {};
  return u8string(exe.parent_path());
}

}  // namespace platform
