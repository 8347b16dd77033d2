// The folder that holds the running executable, with every link resolved, and the process's
// application identity on the desktop. Qt-free; every text is UTF-8.
#pragma once

#include <string>

namespace platform {

// The absolute folder of the running executable, links resolved (Linux: /proc/self/exe;
// Windows: the module path made final). Empty when the system does not tell.
std::string program_dir();

// Gives the process the explicit application user model ID `id`, so that the task bar groups
// and pins its windows under it. Windows only; elsewhere it does nothing. Never fails: when the
// function is missing or refuses, nothing happens.
void set_app_user_model_id(const std::string& id);

}  // namespace platform
