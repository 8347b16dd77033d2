// The settings file: what is read, what is written, and that a save never loses the old file.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

int settings_child_main(int argc, char** argv) {
  if (argc < 3) return 2;
  app::AppSettings d = app::AppSettings::object();
  d["url"] = std::string(100000, 'x');
  app::set_save_hook_for_tests([] {
    std::puts("written");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
  });
  return app::save_settings_to(d, argv[2]) ? 0 : 1;
}
