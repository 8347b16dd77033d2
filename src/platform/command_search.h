// Finding a program the way the system's command search does, and the creation flags that keep
// a console child process from opening a window of its own. Qt-free.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The path of the program `name` (UTF-8), searched in the current folder first, then in each
// folder of PATH in its order; the folder as written in that list ("." for the current folder)
// joined with the file name. Windows tries each extension of PATHEXT that names a program the
// system starts directly (.exe, .com); elsewhere the file must be an executable regular file
// named `name`. nullopt when none is found. Nothing is cached: every call searches again.
std::optional<std::string> find_command(const std::string& name);

// Creation flags for a child process that must open no console window: CREATE_NO_WINDOW on
// Windows, 0 where the notion does not exist.
unsigned long no_window_creation_flags();

}  // namespace platform
