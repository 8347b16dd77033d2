// Test helpers of the browsers tests: a temporary folder, environment variables set for the
// length of a test (the module's constants worked out again on the way in and out), small files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "browsers/browsers.h"

namespace browsers {
inline void PrintTo(const ExtensionIssue& i, std::ostream* os) { *os << "(" << i.code << ", " << i.detail << ")"; }
inline void PrintTo(const ExtensionInfo& i, std::ostream* os) {
  *os << "{" << i.state << ", " << i.id.value_or("null") << ", [";
  for (const ExtensionIssue& x : i.issues) *os << "(" << x.code << ", " << x.detail << ")";
  *os << "]}";
}
inline void PrintTo(const ProfileEntry& e, std::ostream* os) { *os << "(" << e.folder << ", " << e.display << ")"; }
}  // namespace browsers

namespace browsers_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("boardlift-browsers-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or, with std::nullopt, unsets) environment variables and reloads the module's constants;
// puts everything back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(std::map<std::string, std::optional<std::string>> vars) {
    for (const auto& [k, v] : vars) {
      const char* old = std::getenv(k.c_str());
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      set(k, v);
    }
    browsers::reload_environment();
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : saved_) set(k, v);
    browsers::reload_environment();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void set(const std::string& k, const std::optional<std::string>& v) {
    if (v) ::setenv(k.c_str(), v->c_str(), 1);
    else ::unsetenv(k.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// An executable shell script.
inline void write_script(const fs::path& p, const std::string& body) {
  write_file(p, "#!/bin/sh\n" + body);
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
}

}  // namespace browsers_test
