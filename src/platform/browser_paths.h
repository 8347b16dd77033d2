// Where the user's Chrome lives and how it is started, behind one small Qt-free interface.
// The Windows side (browser_paths_win.cpp) reads the Windows environment and starts Chrome by
// CreateProcessW; the POSIX side (browser_paths_posix.cpp) finds Google Chrome or Chromium on
// PATH and starts it by fork and exec. The lexical path helpers (browser_paths.cpp) are
// portable so both forms can be tested anywhere.
// Every text here is UTF-8.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Chrome of this user as the environment describes it at the moment of the call.
struct ChromeInstall {
  std::string local;             // the per-user local data folder the program's own folder lives in
  std::string label;             // the browser's display name
  std::string root;              // Chrome's user-data folder ("Local State" and one folder per profile)
  std::vector<std::string> exe;  // candidate paths of the executable, in the order they are tried
};

// Reads the environment now and works the install out; never fails.
ChromeInstall chrome_install();

// The user's home folder (read from the environment on every call).
std::string home_dir();

// The comparison form of a path: Windows lexical normalisation lower-cased with the invariant
// locale on Windows; POSIX lexical normalisation, letter case kept, elsewhere.
std::string path_compare_form(std::string_view p);

// True when a browser would take this argument for a command-line switch rather than an address.
// Chrome trims white space off each argument before it looks for a switch prefix.
bool looks_like_switch(std::string_view arg);

// How a started process ended on a failure in its first seconds.
struct StartFailure {
  std::string output;  // the start of what it printed on its standard output and error
  std::string end;     // how it ended: "exit status 1", "signal 6"
};

// What a process started by spawn_detached does in its first seconds, as seen from here. A
// browser that hands its address to one already running ends at once as well, with status 0:
// only an end with another status, or by a signal, is a failure. Its writers are the platform
// files; every member may be used from any thread.
class StartWatch {
 public:
  // How long after its start an end still counts as the start failing.
  static constexpr std::chrono::seconds kWatch{15};
  // How much of its output is kept.
  static constexpr std::size_t kKept = 4096;
  // How long after its end the output is waited for (the pipe may still hold its last lines).
  static constexpr std::chrono::milliseconds kOutputGrace{1000};

  StartWatch();
  // The failure, once the process ended on one within kWatch of its start and its output has
  // been read (or kOutputGrace has passed); none while it runs or after any other end.
  std::optional<StartFailure> failure() const;

  // --- for the platform files ---
  void add_output(std::string_view bytes);  // keeps the first kKept bytes
  void output_closed();                     // every writer of the output is gone
  void ended(bool failed, const std::string& how);

 private:
  mutable std::mutex m_;
  const std::chrono::steady_clock::time_point started_;
  std::string output_;
  bool output_open_ = true;
  std::optional<std::chrono::steady_clock::time_point> ended_at_;
  bool failed_ = false;
  std::string end_;
};

// Starts argv[0] with the arguments argv (argv[0] included, as the program's own name), without a
// shell, not waited for, and returns once the process exists, with the watch on its first
// seconds. It inherits standard input and no other handle of ours; on Linux its standard output
// and error reach ours through a pipe of this process, which keeps their first bytes for the
// watch (Chrome on Windows writes to no console: nothing is captured there). Throws
// std::system_error when the process cannot be created.
std::shared_ptr<const StartWatch> spawn_detached(const std::vector<std::string>& argv);

// Whether a browser runs with this user-data folder now, as the lock it holds there while it
// runs shows ("SingletonLock" on Linux, naming its host and process; "lockfile" on Windows,
// deleted when its holder ends). False when no live holder is seen.
bool browser_running(const std::string& user_data_dir);

// Gives `to` the access and modification times of `from`. Throws std::system_error.
void copy_file_times(const std::string& from, const std::string& to);

// Portable helpers, also used by the platform files themselves.

// The argument without the white space Chrome trims off its start (ASCII white space, and the
// Unicode white space that Chrome on Windows trims as well), in UTF-8.
std::string_view skip_leading_blanks(std::string_view arg);

// Lexical Windows path normalisation: "/" becomes "\", runs of separators collapse, "." segments
// go, ".." removes the segment before it (never above the drive or root), a trailing separator
// goes, an empty result becomes ".". Letter case is kept.
std::string windows_normpath(std::string_view p);

// Lexical POSIX path normalisation with "/" (exactly two leading slashes are kept, as POSIX allows).
std::string posix_normpath(std::string_view p);

// The Windows command line for argv by the Microsoft C runtime's quoting rules, so that each
// element arrives whole as one argument.
std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace platform
