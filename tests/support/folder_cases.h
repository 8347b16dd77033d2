// Folders as a user may type them, and whether each one names a single place under the rule of
// Windows and under that of POSIX: the table the path rule and the window's folder check share.
#pragma once

namespace testsupport {

struct FolderCase {
  const char* folder;
  bool full_on_windows;
  bool full_on_posix;
};

inline constexpr FolderCase kFolderCases[] = {
    // a drive and its root
    {"C:\\Pictures\\board", true, false},
    {"C:/Pictures/board", true, false},
    {"d:\\", true, false},
    {"C:/", true, false},
    // a drive without its root follows that drive's current folder
    {"C:Pictures\\board", false, false},
    {"D:board", false, false},
    {"C:", false, false},
    // a root without a drive is on the current drive
    {"\\Pictures\\board", false, false},
    {"/Pictures/board", false, true},
    // a network server and share
    {"\\\\server\\share\\board", true, false},
    {"\\\\server\\share", true, false},
    {"//server/share/board", true, true},
    {"\\\\?\\C:\\Pictures\\board", true, false},
    {"\\\\server", false, false},
    {"\\\\server\\", false, false},
    {"\\\\\\share\\board", false, false},
    // relative, and what only looks like a drive
    {"Pictures\\board", false, false},
    {"./board", false, false},
    {"1:\\board", false, false},
    {":/board", false, false},
    {"", false, false},
};

}  // namespace testsupport
