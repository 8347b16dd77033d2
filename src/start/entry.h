// The program's entry: the application object, the shipped fonts and icon, then the start-up.
#pragma once

#include "start/startup.h"

namespace start {

// The shipped font files in the order they are registered.
inline constexpr const char* FONT_FILES[] = {"Vazir.ttf", "Vazir-Medium.ttf", "Vazir-Bold.ttf",
                                             "Vazir-Light.ttf"};

// Runs the program: the arguments go unchanged to the application object; `load` gives the
// main window's part. Returns the event loop's return code, the process's exit status.
int main(int argc, char** argv, Load load);

// The main window's part of this build: the one-time work the window needs before its first
// widget, done on the loader thread.
MainPart load_main_part();

}  // namespace start
