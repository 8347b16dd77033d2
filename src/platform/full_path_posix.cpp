/*
 * Makes the POSIX rule the default for is_full_path here.
 */
#include "platform/full_path.h"

namespace platform {

PathRule native_path_rule() { return PathRule::posix; }

}  // namespace platform
