#include "platform/foreground.h"

namespace platform {

// Elsewhere the toolkit's own raise and activation are all there is.
ForegroundCalls* system_foreground_calls() { return nullptr; }

}  // namespace platform
