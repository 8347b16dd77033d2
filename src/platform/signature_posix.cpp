#include "platform/signature.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

// There is no system-wide code signature for programs here.
Signature check_signature(const std::string&, const std::string&) { return Signature::unsupported; }

namespace {
// The descriptor is kept in the handle's place, one more than its number, so that 0 is none.
int fd_of(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1; }
}  // namespace

HeldFile::HeldFile(const std::string& utf8_path) : path_(utf8_path) {
  const int fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) handle_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
}

HeldFile::~HeldFile() { release(); }

bool HeldFile::held() const { return handle_ != nullptr; }

Signature HeldFile::check_signature(const std::string& publisher) const {
  return held() ? platform::check_signature(path_, publisher) : Signature::invalid;
}

void HeldFile::release() {
  if (!handle_) return;
  ::close(fd_of(handle_));
  handle_ = nullptr;
}

bool shell_opens_downloads() { return false; }

}  // namespace platform
