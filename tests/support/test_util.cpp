/*
 * Gives tests a temporary folder, scoped changes of process state, and whole-file reading and
 * writing. ScopedEnv and CurrentDir save the old state before changing it and restore it in their
 * destructors, so nested scopes unwind in reverse order. Both change state that the whole process
 * shares, other threads included.
 */
#include "support/test_util.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

namespace {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // an empty value removes the variable here; tests that need a set but empty one say so
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
#endif
}

}  // namespace

TempDir::TempDir(std::string_view tag) {
  std::random_device rd;
  const std::string name = "boardlift-" + std::string(tag) + "-" + std::to_string(rd()) + std::to_string(rd());
  path_ = fs::temp_directory_path() / name;
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make read-only folders; give the owner back its rights so everything can go.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator advances, because advancing is what opens this folder.
    // Links are left out since fs::permissions follows them and would change a target outside the
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) {
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name.c_str());
    // nullopt records that the variable was not set, so the destructor removes it again.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    set_env(name, value);
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) set_env(name, value);
}

// old_ is filled before the change. If dir cannot be entered the constructor throws and the
// current folder stays as it was.
CurrentDir::CurrentDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

CurrentDir::~CurrentDir() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view content) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void write_script(const fs::path& p, std::string_view body) {
  write_file(p, "#!/bin/sh\n" + std::string(body));
  // Replaces the mode with exactly 0750, whatever the umask gave the new file.
  fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // Only exceptions derived from std::exception are caught; others pass on to the caller.
    return e.what();
  }
  return "<no failure>";
}

}  // namespace testsupport
