// The Windows sources of the first language guess and the program's folder, run under wine
// (run.sh) with the user locale and the time zone that run.sh gives wine.
//
//   language_sources.exe LOCALE ZONE    e.g. "Persian_Iran" "Iran Standard Time"
// Prints one line per failed check and "N passed, N failed"; exit status 1 when any failed.
#include "platform/locale_names.h"
#include "platform/program_path.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int g_passed = 0, g_failed = 0;

void check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: language_sources.exe LOCALE ZONE\n");
    return 2;
  }
  const std::string locale = argv[1], zone = argv[2];
  const std::string c = platform::c_locale_name();
  check(c == locale, "c_locale_name() is \"" + c + "\", not \"" + locale + "\"");
  const auto names = platform::time_zone_names();
  check(names.has_value(), "time_zone_names() gave none");
  if (names) check(names->find(zone) != std::string::npos, "time_zone_names() is \"" + *names + "\"");
  // The program's folder: absolute, and the executable is in it.
  const std::string dir = platform::program_dir();
  check(dir.size() > 3 && dir[1] == ':' && dir[2] == '\\', "program_dir() is \"" + dir + "\"");
  const std::string exe = dir + "\\language_sources.exe";
  check(GetFileAttributesA(exe.c_str()) != INVALID_FILE_ATTRIBUTES, exe + " is not there");
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed ? 1 : 0;
}
