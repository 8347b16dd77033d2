#include "app/meta.h"

#include "platform/program_path.h"
#include "platform/utf8_path.h"

#include <mutex>
#include <string_view>

namespace app {

namespace {

// The folder is a scheme and a host: API joins it with its path and must not get a double "/".
static_assert(std::string_view(SITE).find("://") != std::string_view::npos);
static_assert(std::string_view(SITE).back() != '/');

const std::string& base_dir() {
  static const std::string dir = platform::program_dir();
  return dir;
}

const std::string& ext_src_dir() {
  static const std::string dir = platform::u8string(platform::u8path(base_dir()) / "extension");
  return dir;
}

std::mutex& api_lock() {
  static std::mutex m;
  return m;
}

QString& api_override() {
  static QString address;
  return address;
}

}  // namespace

const std::string& BASE = base_dir();
const std::string& EXT_SRC = ext_src_dir();

QString api_address() {
  std::lock_guard lock(api_lock());
  return api_override().isEmpty() ? QString::fromUtf8(API) : api_override();
}

void set_api_for_tests(const QString& address) {
  std::lock_guard lock(api_lock());
  api_override() = address;
}

}  // namespace app
