// Small helpers shared by every test folder: a temporary folder, environment variables and the
// current folder changed for one scope, whole files read and written, a failure's message.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it (read-only
// entries included).
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or, with std::nullopt, unsets) environment variables for the scope and puts the old
// values back when it goes.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars);
  ScopedEnv(const std::string& name, const std::optional<std::string>& value)
      : ScopedEnv(std::map<std::string, std::optional<std::string>>{{name, value}}) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Changes the current folder for the scope.
class CurrentDir {
 public:
  explicit CurrentDir(const fs::path& dir);
  ~CurrentDir();
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  fs::path old_;
};

// The whole file ("" when it cannot be read).
std::string read_file(const fs::path& p);
// Writes the file, creating its folder.
void write_file(const fs::path& p, std::string_view content);
// An executable shell script.
void write_script(const fs::path& p, std::string_view body);

// The message of what f throws, or "<no failure>".
std::string message_of(const std::function<void()>& f);

}  // namespace testsupport
