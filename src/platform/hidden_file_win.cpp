/*
 * Sets and reads the hidden attribute, leaving a file's other attributes as they were.
 */
#include "platform/hidden_file.h"

#include <windows.h>

namespace platform {

void set_hidden(const std::filesystem::path& p, bool hidden) noexcept {
  const DWORD was = GetFileAttributesW(p.c_str());
  if (was == INVALID_FILE_ATTRIBUTES) return;
  DWORD now = hidden ? (was | FILE_ATTRIBUTE_HIDDEN) : (was & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  if (now == 0) now = FILE_ATTRIBUTE_NORMAL;
  if (now != was) SetFileAttributesW(p.c_str(), now);
}

bool is_hidden(const std::filesystem::path& p) noexcept {
  const DWORD a = GetFileAttributesW(p.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
  // count as hidden.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}

}  // namespace platform
