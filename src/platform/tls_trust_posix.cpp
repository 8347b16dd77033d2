#include "platform/tls_trust.h"

namespace platform {

// libcurl's own CA bundle is the distribution's, so nothing more is needed.
TlsTrust tls_trust() { return {}; }

}  // namespace platform
