#include "platform/tls_trust.h"

namespace platform {

// Windows keeps its trusted roots in the system store; there is no CA bundle file to find.
TlsTrust tls_trust() { return {true, true}; }

}  // namespace platform
