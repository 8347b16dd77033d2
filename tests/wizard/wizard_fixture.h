// A scripted Chrome on the fake desktop for the wizards' tests: its process and main window with
// a page area, its profile's two files on disk, an executable that "starts" it, and the folder
// dialog that its Load unpacked button opens.
#pragma once

#include <gtest/gtest.h>

#include <QPushButton>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spotlight/card.h"
#include "support/fake_desktop.h"
#include "support/test_util.h"
#include "wizard/wizard.h"

namespace wizard_test {

using platform::ScreenPoint;
using platform::ScreenRect;
namespace fs = std::filesystem;
using winutil::Hwnd;

// "key" -> "[key]": a card's texts show which keys they came from.
QString tr_keys(const QString& k);

// The helper as the profile's files record it.
enum class Helper { none, enabled, disabled };

class WizardTest : public ::testing::Test {
 public:
  WizardTest();
  ~WizardTest() override;

  // Chrome's main window appears (and comes to the front when front is true).
  Hwnd chrome_appears(bool front = true);
  // Chrome runs (its lock in the user-data folder is held by a live process), or it does not.
  void chrome_runs(bool runs);
  // Another program's window, in front.
  Hwnd other_in_front();
  // Chrome's folder dialog, open in front; `closes` when its OK button closes it.
  Hwnd open_dialog(bool closes = true);

  // The profile's two files, written afresh.
  void write_profile(Helper helper, bool dev_mode = false);
  std::string profile_dir() const;

  // The card's main buttons' texts, in order, and a click on the one with that text.
  std::vector<QString> buttons(const spotlight::Card& card) const;
  void press(const spotlight::Card& card, const QString& text);

  test::FakeDesktop d;
  testsupport::TempDir tmp{"wizard"};
  std::unique_ptr<testsupport::ScopedEnv> env;
  std::string ext_dir;
  std::uint32_t chrome_pid = 0;
  Hwnd chrome = 0, page = 0, dialog = 0;
  // Physical rectangles of a maximised Chrome at 100 % on a 1920 x 1080 screen.
  ScreenRect win_rect{-8, -8, 1928, 1048};
  ScreenRect page_area{0, 79, 1920, 1040};
  std::string helper_id = "abcdefghijklmnopabcdefghijklmnop";
};

}  // namespace wizard_test
