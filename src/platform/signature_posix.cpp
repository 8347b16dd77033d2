#include "platform/signature.h"

namespace platform {

// There is no system-wide code signature for programs here.
Signature check_signature(const std::string&, const std::string&) { return Signature::unsupported; }

bool shell_opens_downloads() { return false; }

}  // namespace platform
