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
#include "support/test_util.h"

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

using testsupport::TempDir;
using testsupport::read_file;
using testsupport::write_file;
using testsupport::write_script;

// JSON text of `levels` lists, one inside the other, around `inner` ("[[[1]]]" for 3 and "1").
inline std::string nested_lists(int levels, const std::string& inner = "") {
  return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

// Sets (or, with std::nullopt, unsets) environment variables and reloads the module's constants;
// puts everything back when it goes.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) : env_(std::in_place, vars) {
    browsers::reload_environment();
  }
  ~ScopedEnv() {
    env_.reset();
    browsers::reload_environment();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::optional<testsupport::ScopedEnv> env_;
};

}  // namespace browsers_test
