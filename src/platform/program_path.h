// Where the running program lies: platform::program_dir, declared with the application identity
// in program_dir.h (one definition per system, in program_dir_posix.cpp and program_dir_win.cpp).
#pragma once

#include "platform/program_dir.h"
