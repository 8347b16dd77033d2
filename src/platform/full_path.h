// Whether a folder the user typed names one place on its own, whatever folder the program was
// started from: under the rule of Windows (a drive and its root, or a network server and share)
// or of POSIX (a path from the root). Pure and Qt-free, so that either rule can be tried on any
// system.
#pragma once

#include <string_view>

namespace platform {

enum class PathRule { posix, windows };

// The rule of the system this build runs on.
PathRule native_path_rule();

// Windows: a drive letter, a colon and a separator ("C:\x", "C:/", the drive's root), or two
// separators, a server, a separator and a share ("\\server\share\x"); either slash serves as a
// separator. "C:x" and "C:" follow the drive's current folder and "\x" the current drive, so they
// are not full paths. POSIX: a path that begins with "/".
bool is_full_path(std::string_view path, PathRule rule = native_path_rule());

}  // namespace platform
