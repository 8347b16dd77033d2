// The JSON text of the bridge's replies: ", " between members, ": " between key and value, and
// every character outside ASCII written as a \u escape, so the text is pure ASCII.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace bridge {

// The JSON text of v in the bridge's form ({} is 2 bytes, {"stop": false} is 15).
std::string to_json_text(const nlohmann::ordered_json& v);

// The deepest nesting of lists and objects a request body may have; the top-level value counts
// as level 1. Deeper values would be walked by recursive code on a connection thread's stack.
inline constexpr int MAX_JSON_DEPTH = 64;

// Whether JSON text nests lists and objects deeper than limit levels (brackets inside strings
// do not count). Looks only at the brackets, so it answers for malformed text too.
bool nested_deeper_than(std::string_view text, int limit);

}  // namespace bridge
