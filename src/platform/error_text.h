// Error texts of the system and of the C runtime as UTF-8. On Windows they come in the ANSI code
// page (a Persian Windows gives code page 1256), which read as UTF-8 garbles every log line that
// carries one; they are taken as wide text there and converted.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// The text of an error code (system or generic category), in UTF-8, without a trailing line break.
std::string error_text(const std::error_code& ec);

// The text of a C runtime error number (errno), in UTF-8.
std::string errno_text(int err);

}  // namespace platform
