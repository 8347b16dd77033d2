// Where the running program lies, behind one small Qt-free interface.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, absolute and with links resolved (UTF-8); empty when the
// system does not say.
std::string program_dir();

}  // namespace platform
