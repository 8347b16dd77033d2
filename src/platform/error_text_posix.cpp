#include "platform/error_text.h"

namespace platform {

// The system's texts are UTF-8 (or ASCII in the C locale) here already.
std::string error_text(const std::error_code& ec) { return ec.message(); }

std::string errno_text(int err) { return std::generic_category().message(err); }

}  // namespace platform
