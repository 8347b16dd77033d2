// Chrome, its profiles, the helper-extension folder and the inspection of the helper extension.
//
// Chrome is another program: this module only reads its files ("Local State", and each profile's
// "Secure Preferences" and "Preferences") and starts its executable. Every call reads those files
// afresh; nothing is cached. Every path and text is UTF-8.
//
// On Windows the browser is Google Chrome at its usual places. On Linux the one entry "chrome"
// stands for Google Chrome, or Chromium when Chrome is not installed, found on PATH.
#pragma once

#include "platform/browser_paths.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace browsers {

using json = nlohmann::ordered_json;

// One row of the browser table.
struct Browser {
  std::string label;             // the browser's display name
  std::string root;              // its user-data folder: "Local State" and one folder per profile
  std::vector<std::string> exe;  // candidate paths of its executable, tried in this order
  std::string ext_page;          // its extensions page
};
using BrowserTable = std::vector<std::pair<std::string, Browser>>;  // keyed by browser key, in table order

// Module constants, worked out from the environment once, when first used.
// Not for use from other files' static initialisers.
extern const std::string& LOCAL;       // the per-user local data folder
extern const std::string& APP_DIR;     // LOCAL/Olvenstra/Boardlift, where the settings file lives
extern const BrowserTable& BROWSERS;   // exactly one entry, "chrome"

// For tests only: works the constants out again from the current environment (PATH,
// LOCALAPPDATA, CHROME_CONFIG_HOME, ...). Not thread-safe; the program itself never calls it.
void reload_environment();

// The table entry of a browser key; throws std::out_of_range for an unknown key.
const Browser& browser_entry(const std::string& browser);

// Thrown by open_in_profile when the browser has no executable; what() is the browser key.
class BrowserNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Chrome profile: its folder name (Chrome's key, passed at launch) and the chooser's text.
struct ProfileEntry {
  std::string folder;
  std::string display;
  bool operator==(const ProfileEntry&) const = default;
};

// One difference of the helper extension from the shipped copy.
struct ExtensionIssue {
  std::string code;    // "folder_missing", "file_missing", "file_modified", "file_extra",
                       // "manifest_permissions", "manifest_host_permissions", "manifest_scripts",
                       // "manifest_background", "manifest_version", "other_path"
  std::string detail;
  bool operator==(const ExtensionIssue&) const = default;
};

// The helper extension's state in one profile.
struct ExtensionInfo {
  std::string state{"none"};          // "none", "enabled" or "disabled"
  std::optional<std::string> id;      // Chrome's extension id; none when state is "none"
  std::vector<ExtensionIssue> issues;
  bool operator==(const ExtensionInfo&) const = default;
};

// --- Chrome discovery, profiles and launch ---

// The first candidate executable that exists now; none when there is none.
std::optional<std::string> exe_path(const std::string& browser);
// The browser keys, in table order, that have an executable.
std::vector<std::string> available_browsers();
// The profiles listed in "Local State" whose folders exist: "Default" first, the rest by display
// text ignoring case; never empty ([("Default", "Default")] when nothing is found).
std::vector<ProfileEntry> list_profiles(const std::string& browser);
// The folder name of the profile Chrome used last; "Default" on any failure.
std::string last_used_profile(const std::string& browser);
// Starts the browser detached with "--profile-directory=<profile>" and the address (argument list,
// no shell), and returns the watch on its first seconds (see start_failure). Throws
// BrowserNotFound(browser) when there is no executable, std::invalid_argument for an address
// that the browser would read as a switch, std::system_error when the process cannot be created.
std::shared_ptr<const platform::StartWatch> open_in_profile(const std::string& browser, const std::string& profile,
                                                            const std::string& url);
// Why a browser just started could not start, once its process ended on a failure at once
// (Chromium run as root without a sandbox flag, say): see start_reason. None while it runs, and
// after it handed the address to a browser already running.
std::optional<std::string> start_failure(const platform::StartWatch& watch);
// The one line a failed start is told by: the first line the browser logged as an error
// ("[…:ERROR:…] text" gives its text), else the first line it printed, else how it ended; with
// white space trimmed and runs of it made one blank, without control or direction characters,
// at most kReasonChars characters (cut with "…"). Plain text, never empty.
std::string start_reason(std::string_view output, std::string_view end);
inline constexpr int kReasonChars = 160;
// The link moved onto the service's main www host when it is a link of the service, else only
// trimmed. Throws std::invalid_argument when the link's netloc has unbalanced [ ].
std::string to_www(const std::string& url);

// --- Helper-extension folder ---

// Documents/"Olvenstra Pinterest Helper" in the home folder (the home folder itself when it has
// no Documents folder). Creates nothing.
std::string ext_target_dir();
// Makes sure the helper-extension folder exists and holds the shipped files: an absent or empty
// folder is filled; an existing non-empty one is left alone unless force, which restores every
// shipped top-level file and removes unknown top-level files. Returns ext_target_dir().
// Throws std::filesystem::filesystem_error (or std::system_error) on failure.
std::string prepare_extension(const std::string& src, bool force = false);
// The comparison form of a path (see platform::path_compare_form).
std::string _norm(const std::string& p);
// SHA-256 of the whole file, 64 lower-case hex digits. Throws std::filesystem::filesystem_error.
std::string _sha(const std::string& p);
// The differences of folder from the shipped folder src, in the file system's listing order:
// missing and modified shipped files, then extra files, then extra subfolders ("_metadata" aside).
std::vector<ExtensionIssue> folder_issues(const std::string& folder, const std::string& src);
// The shipped "extension" folder: beside the program when it is there, else the source tree's
// (BOARDLIFT_SOURCE_DIR) when the program runs from a build tree, else the path beside the program.
std::string shipped_extension_dir();

// --- Helper-extension inspection ---

// The helper extension in one profile of the browser: loaded from folder or not, switched on
// or not, and every difference from the shipped copy in src. An empty root means the browser's
// own user-data folder. Throws when a profile file has the wrong shape (see the .cpp).
ExtensionInfo inspect_extension(const std::string& browser, const std::string& profile, const std::string& folder,
                                const std::string& src, const std::string& root = "");
// Compares the manifest Chrome stored (null when none) with the shipped manifest.json in src.
std::vector<ExtensionIssue> _manifest_issues(const json& chrome_manifest, const std::string& src);

// --- Polls of the wizards ---

// "enabled", "disabled" or "none": whether any entry of the profile's files is loaded from folder.
std::string extension_state(const std::string& browser, const std::string& profile, const std::string& folder,
                            const std::string& root = "");
// The same verdict from the two files already parsed, in the order "Secure Preferences",
// "Preferences" (none for a file that holds nothing); throws as extension_state does.
std::string extension_state_of(const std::vector<std::optional<json>>& docs, const std::string& folder);
// The text of one of Chrome's files (or the helper's manifest) parsed, keys in the file's order;
// none when it is not UTF-8, not JSON or nested deeper than Chrome's own reader goes.
std::optional<json> parse_chrome_file(std::string_view bytes);
// Whether Developer mode is switched on on the extensions page of that profile.
bool dev_mode_on(const std::string& browser, const std::string& profile, const std::string& root = "");

// --- Chrome's window as it looks from outside ---

// What Chrome works the language of its interface out from.
struct UiLocaleSources {
  bool windows = false;                        // Chrome on Windows; else on Linux
  std::string app_locale;                      // Windows: Chrome's own setting (Local State intl.app_locale)
  std::vector<std::string> display_languages;  // Windows: the system's display languages, first preferred first
  // Linux: the environment (Chrome reads every one set and not empty, in this order; LANGUAGE is a list)
  std::optional<std::string> language, lc_all, lc_messages, lang;
};
// Chrome's interface locale ("fa", "en-GB"), as Chrome chooses it: on Windows its own setting,
// else the display languages; on Linux the environment (Chrome there has no setting of its own),
// a C or POSIX value passed over; each candidate only when Chrome ships it (ships("fa") for its
// fa.pak), a region Chrome lacks giving its language, an old or other code of a language its
// usual one ("iw" Hebrew, "prs" Persian); "en-US" when nothing fits.
std::string ui_locale(const UiLocaleSources& src, const std::function<bool(const std::string&)>& ships);
// Whether the locale's script runs right to left (Persian, Arabic, Hebrew, Urdu and the like).
bool is_rtl_locale(const std::string& locale);
// The interface locale of the browser on this system now (its files, the system, this
// process's environment, which a Chrome started from here inherits), and whether it mirrors
// Chrome's pages.
std::string chrome_ui_locale(const std::string& browser);
bool chrome_ui_rtl(const std::string& browser);
// Whether Chrome shows its bookmarks bar on every page of that profile (extensions page
// included): the profile's Preferences, or for a profile Chrome has not written yet on its first
// run the browser's initial preferences (Debian's Chromium shows it by default). An empty root
// means the browser's own user-data folder.
bool bookmark_bar_shown(const std::string& browser, const std::string& profile, const std::string& root = "");

}  // namespace browsers
