// The window's folder check as the system it is built for reads a folder: a folder that does not
// name one place on its own (relative to the current folder, or on Windows to a drive's current
// folder or the current drive) is refused. Built for Windows too and run under wine there.
#include <gtest/gtest.h>

#include "app/window.h"
#include "support/folder_cases.h"

#include <QString>

TEST(FullFolder, OnlyAFolderThatNamesOnePlace) {
  for (const auto& c : testsupport::kFolderCases) {
#ifdef _WIN32
    const bool full = c.full_on_windows;
#else
    const bool full = c.full_on_posix;
#endif
    EXPECT_EQ(app::full_folder(QString::fromUtf8(c.folder)).toStdString(), full ? c.folder : "") << c.folder;
  }
}
