// The JSON text of the bridge's replies: ", " between members, ": " between key and value, and
// every character outside ASCII written as a \u escape, so the text is pure ASCII.
#pragma once

#include "json_read/json_read.h"

#include <nlohmann/json.hpp>
#include <string>

namespace bridge {

// The JSON text of v in the bridge's form ({} is 2 bytes, {"stop": false} is 15).
std::string to_json_text(const nlohmann::ordered_json& v);

// The deepest nesting of lists and objects a request body may have; the top-level value counts
// as level 1. Deeper values would be walked by recursive code on a connection thread's stack.
inline constexpr int MAX_JSON_DEPTH = json_read::MAX_DEPTH;

}  // namespace bridge
