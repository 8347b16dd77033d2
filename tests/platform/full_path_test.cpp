// The rule of a full path, Windows' and POSIX's, on every system; and the rule this build takes.
#include <gtest/gtest.h>

#include "platform/full_path.h"
#include "support/folder_cases.h"

using platform::is_full_path;
using platform::PathRule;

TEST(FullPath, EachRuleOnItsOwn) {
  for (const auto& c : testsupport::kFolderCases) {
    EXPECT_EQ(is_full_path(c.folder, PathRule::windows), c.full_on_windows) << "Windows: " << c.folder;
    EXPECT_EQ(is_full_path(c.folder, PathRule::posix), c.full_on_posix) << "POSIX: " << c.folder;
  }
}

TEST(FullPath, TheBuildTakesItsSystemsRule) {
#ifdef _WIN32
  EXPECT_EQ(platform::native_path_rule(), PathRule::windows);
#else
  EXPECT_EQ(platform::native_path_rule(), PathRule::posix);
#endif
  for (const auto& c : testsupport::kFolderCases)
    EXPECT_EQ(is_full_path(c.folder), is_full_path(c.folder, platform::native_path_rule())) << c.folder;
}
