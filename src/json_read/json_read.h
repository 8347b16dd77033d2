// Reading JSON text that comes from outside the program (files on disk, answers from the
// network, requests on the bridge). The parser itself keeps its own stack on the heap, but the
// code that walks, copies, compares or writes a value recurses once per level of nesting: text
// nested deeper than a bound is refused before it is parsed, so that no value read here can
// exhaust a thread's stack later (1 MB on a Windows thread).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace json_read {

// The deepest nesting of lists and objects accepted by default; the top-level value counts as
// level 1. The program's own files and answers stay far below it.
inline constexpr int MAX_DEPTH = 64;

// Whether JSON text nests lists and objects deeper than limit levels (brackets inside strings
// do not count). Looks only at the brackets, so it answers for malformed text too.
bool nested_deeper_than(std::string_view text, int limit);

// The value of the JSON text, keys in the text's order; none when the text is not JSON (text
// that is not UTF-8 inside strings included: the parser refuses it, and text holding a NUL byte
// anywhere) or nests deeper than max_depth. A key given twice keeps its first place and takes
// its later value. Takes time in proportion to the text, however wide its objects. Never throws
// for any text.
std::optional<nlohmann::ordered_json> parse(std::string_view text, int max_depth = MAX_DEPTH);

}  // namespace json_read
