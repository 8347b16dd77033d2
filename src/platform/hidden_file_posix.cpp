#include "platform/hidden_file.h"

namespace platform {

// The leading dot is all it takes here.
void set_hidden(const std::filesystem::path&, bool) noexcept {}

bool is_hidden(const std::filesystem::path&) noexcept { return false; }

}  // namespace platform
