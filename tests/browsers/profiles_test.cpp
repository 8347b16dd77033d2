// list_profiles and last_used_profile over small "Local State" fixtures.
#include <gtest/gtest.h>

#include "browsers/browsers.h"
#include "test_env.h"

namespace {

using namespace browsers_test;
using browsers::ProfileEntry;

// A user-data folder of its own for each case: CHROME_CONFIG_HOME points at a temp folder.
class ChromeRoot {
 public:
  // PATH names a folder that is never created, so no program installed on the machine is found
  // through it. The root is read from the module only after ScopedEnv has reloaded its constants,
  // so it lies under the temp folder.
  ChromeRoot()
      : env_({{"CHROME_CONFIG_HOME", tmp_.str()}, {"PATH", (tmp_ / "nothing").string()}, {"HOME", tmp_.str()},
              {"LOCALAPPDATA", tmp_.str()}}),  // Windows finds Chrome's folder there
        root_(browsers::browser_entry("chrome").root) {}
  const fs::path& root() const { return root_; }
  // "Local State" lies directly in the user-data folder, beside the profile folders and not inside
  // one.
  void local_state(const std::string& text) const { write_file(root_ / "Local State", text); }

 private:
  // The order of these members matters, since they are built in this order: the folder first, then
  // the variables that point to it, then the root worked out from them. They go in reverse, so the
  // environment is restored before the temp folder goes.
  TempDir tmp_;
  ScopedEnv env_;
  fs::path root_;
};

// The display text has no folder in brackets. That tells the fallback from a profile really listed
// as Default, which would read like "A  [Default]".
const std::vector<ProfileEntry> kFallback = {{"Default", "Default"}};

struct ListCase {
  const char* name;
  std::optional<std::string> local_state;  // none: no file
  // Folders to create under the root; a profile named in info_cache is listed only if its folder
  // is there.
  std::vector<const char*> dirs;
  std::vector<ProfileEntry> want;
};

TEST(ListProfiles, Table) {
  // A missing, empty or non-text name is replaced by the folder's name, and an empty account
  // leaves out the dash as well. Sorting uses the whole lower-cased display text after Default:
  // "Alpha  [P2]" and "alpha  [P3]" tie on the name, so the bracketed folder puts P2 first.
  const ListCase cases[] = {
      {"no file", std::nullopt, {"Default"}, kFallback},
      {"empty info_cache", R"({"profile":{"info_cache":{}}})", {"Default"}, kFallback},
      {"not JSON", R"({"profile":)", {"Default"}, kFallback},
      {"not UTF-8", "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"\xff\"}}}}", {"Default"}, kFallback},
      {"top level a list", R"([{"profile":{}}])", {"Default"}, kFallback},
      {"profile not an object", R"({"profile":[1]})", {"Default"}, kFallback},
      {"profile null", R"({"profile":null})", {"Default"}, kFallback},
      {"info_cache not an object", R"({"profile":{"info_cache":[]}})", {"Default"}, kFallback},
      {"folders missing", R"({"profile":{"info_cache":{"Default":{"name":"A"},"Profile 1":{"name":"B"}}}})", {},
       kFallback},
      {"one folder missing",
       R"({"profile":{"info_cache":{"Default":{"name":"A"},"Profile 1":{"name":"B"}}}})",
       {"Profile 1"},
       {{"Profile 1", "B  [Profile 1]"}}},
      {"name, account, folder",
       R"({"profile":{"info_cache":{"Profile 3":{"name":"Work","user_name":"me@example.org"}}}})",
       {"Profile 3"},
       {{"Profile 3", "Work \u2014 me@example.org  [Profile 3]"}}},
      {"no name or empty name, empty account",
       R"({"profile":{"info_cache":{"P1":{"user_name":""},"P2":{"name":"","user_name":"x@y"}}}})",
       {"P1", "P2"},
       {{"P1", "P1  [P1]"}, {"P2", "P2 \u2014 x@y  [P2]"}}},
      {"Default first, the rest by lower-cased text",
       R"({"profile":{"info_cache":{"P1":{"name":"beta"},"Default":{"name":"zulu"},"P2":{"name":"Alpha"},"P3":{"name":"alpha"}}}})",
       {"P1", "Default", "P2", "P3"},
       {{"Default", "zulu  [Default]"}, {"P2", "Alpha  [P2]"}, {"P3", "alpha  [P3]"}, {"P1", "beta  [P1]"}}},
      {"equal keys keep the file's order",
       R"({"profile":{"info_cache":{"B":{"name":"Same"},"A":{"name":"Same"}}}})",
       {"A", "B"},
       {{"A", "Same  [A]"}, {"B", "Same  [B]"}}},
      {"\"default\" is not \"Default\"",
       R"({"profile":{"info_cache":{"default":{"name":"z"},"P":{"name":"a"}}}})",
       {"default", "P"},
       {{"P", "a  [P]"}, {"default", "z  [default]"}}},
      {"Unicode lower case: \u00c9 sorts after z once lower-cased",
       R"({"profile":{"info_cache":{"P1":{"name":"\u00c9cole"},"P2":{"name":"Zoo"}}}})",
       {"P1", "P2"},
       {{"P2", "Zoo  [P2]"}, {"P1", "\u00c9cole  [P1]"}}},
      {"nested deeper than Chrome reads",
       R"({"profile":{"info_cache":{"P1":{"name":"A"}}},"x":)" + nested_lists(100000) + "}", {"P1"}, kFallback},
      {"an entry that is not an object shows its folder",
       R"({"profile":{"info_cache":{"P1":5,"P2":{"name":7}}}})",
       {"P1", "P2"},
       {{"P1", "P1  [P1]"}, {"P2", "P2  [P2]"}}},
  };
  for (const ListCase& c : cases) {
    ChromeRoot r;
    if (c.local_state) r.local_state(*c.local_state);
    // With no folders created, even a well-formed file that names two profiles ends in the
    // fallback and not in an empty list.
    for (const char* d : c.dirs) fs::create_directories(r.root() / d);
    EXPECT_EQ(browsers::list_profiles("chrome"), c.want) << c.name;
  }
}

TEST(ListProfiles, AFileInPlaceOfTheFolderDoesNotCount) {
  ChromeRoot r;
  r.local_state(R"({"profile":{"info_cache":{"Default":{"name":"A"},"P1":{"name":"B"}}}})");
  // The name exists on disk but as a plain file, so a mere existence test would wrongly list P1.
  write_file(r.root() / "P1", "");
  fs::create_directories(r.root() / "Default");
  EXPECT_EQ(browsers::list_profiles("chrome"), (std::vector<ProfileEntry>{{"Default", "A  [Default]"}}));
}

// Whatever cannot be read or has the wrong shape gives "Default"; none of these inputs may throw.
TEST(LastUsedProfile, Table) {
  struct Case {
    std::optional<std::string> local_state;
    const char* want;
  } cases[] = {
      {std::nullopt, "Default"},
      {R"({"profile":{"last_used":"Profile 2"}})", "Profile 2"},
      {R"({"profile":{"last_used":""}})", "Default"},
      {R"({"profile":{}})", "Default"},
      {R"({})", "Default"},
      {R"({"profile":[]})", "Default"},
      {R"([1,2])", "Default"},
      {R"({"profile":{"last_used":"Gone"}})", "Gone"},  // not checked against the profile list
      {"not json", "Default"},
      {R"({"profile":{"last_used":"Profile 2"},"x":)" + nested_lists(300) + "}", "Default"},
  };
  // No profile folders are created here, so "Profile 2" is returned purely from the file. In the
  // last case last_used comes before the deep part, yet the whole file is dropped for its nesting
  // and the answer is "Default".
  for (const Case& c : cases) {
    ChromeRoot r;
    if (c.local_state) r.local_state(*c.local_state);
    EXPECT_EQ(browsers::last_used_profile("chrome"), c.want) << c.local_state.value_or("(no file)");
  }
}

}  // namespace
