// Text helpers of the playlist readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace video_dl {

// Lines of text split at LF, CR LF or CR; a final line break adds no empty line.
std::vector<std::string> _split_lines(std::string_view text);

// Lines of UTF-8 text split at every line break Unicode knows: LF, CR LF, CR, and also VT, FF,
// the separators FS, GS and RS, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR; a final line break
// adds no empty line.
std::vector<std::string> _split_any_lines(std::string_view text);

// s without white space at both ends.
std::string _trim(std::string_view s);

// A whole number written in decimal, with optional sign and surrounding white space (one too
// long for 64 bits gives the greatest or least value); throws std::runtime_error for anything else.
long long _parse_whole(std::string_view s);

}  // namespace video_dl
