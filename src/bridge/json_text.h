// The JSON text of the bridge's replies: ", " between members, ": " between key and value, and
// every character outside ASCII written as a \u escape, so the text is pure ASCII.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace bridge {

// The JSON text of v in the bridge's form ({} is 2 bytes, {"stop": false} is 15).
std::string to_json_text(const nlohmann::ordered_json& v);

}  // namespace bridge
