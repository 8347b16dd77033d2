// Finding the browser from the environment, and starting it in a profile (with a stand-in
// executable that records its arguments; the real Chromium start is in chromium_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "browsers/browsers.h"
#include "test_env.h"

namespace {

using namespace browsers_test;

// Which names on PATH decide the browser, its label and its user-data folder.
struct FindCase {
  std::vector<std::string> installed;  // executables put on PATH
  const char* label;
  const char* first_exe;  // "" when none
  const char* config_dir;
};

TEST(Discovery, BrowserFromPath) {
  const FindCase cases[] = {
      {{"chromium", "google-chrome"}, "Google Chrome", "google-chrome", "google-chrome"},
      {{"google-chrome", "google-chrome-stable"}, "Google Chrome", "google-chrome-stable", "google-chrome"},
      {{"chromium-browser", "chromium"}, "Chromium", "chromium", "chromium"},
      {{"chromium-browser"}, "Chromium", "chromium-browser", "chromium"},
      {{}, "Google Chrome", "", "google-chrome"},
  };
  for (const FindCase& c : cases) {
    TempDir t;
    for (const std::string& n : c.installed) write_script(t / ("bin/" + n), "exit 0\n");
    fs::create_directories(t / "bin");
    write_file(t / "bin/chromium.txt", "");  // not executable: never a candidate
    ScopedEnv env({{"PATH", (t / "bin").string()}, {"HOME", t.str()}, {"CHROME_CONFIG_HOME", std::nullopt},
                   {"XDG_CONFIG_HOME", std::nullopt}});
    const browsers::Browser& b = browsers::browser_entry("chrome");
    EXPECT_EQ(b.label, c.label);
    EXPECT_EQ(b.root, (t / ".config" / c.config_dir).string());
    EXPECT_EQ(b.ext_page, "chrome://extensions");
    if (*c.first_exe) {
      EXPECT_EQ(browsers::exe_path("chrome"), (t / "bin" / c.first_exe).string());
      EXPECT_EQ(browsers::available_browsers(), std::vector<std::string>{"chrome"});
    } else {
      EXPECT_EQ(browsers::exe_path("chrome"), std::nullopt);
      EXPECT_TRUE(browsers::available_browsers().empty());
    }
  }
}

TEST(Discovery, ExePathIsTestedAfreshAndInOrder) {
  TempDir t;
  write_script(t / "a/google-chrome-stable", "exit 0\n");
  write_script(t / "b/google-chrome", "exit 0\n");
  // the name order wins over the PATH order
  ScopedEnv env({{"PATH", (t / "b").string() + ":" + (t / "a").string()}});
  EXPECT_EQ(browsers::exe_path("chrome"), (t / "a/google-chrome-stable").string());
  fs::remove(t / "a/google-chrome-stable");
  EXPECT_EQ(browsers::exe_path("chrome"), (t / "b/google-chrome").string());
  fs::remove(t / "b/google-chrome");
  EXPECT_EQ(browsers::exe_path("chrome"), std::nullopt);
}

// Where LOCAL, APP_DIR and the user-data folder come from.
TEST(Discovery, FoldersFromEnvironment) {
  TempDir t;
  const std::string home = t.str();
  struct Case {
    std::map<std::string, std::optional<std::string>> vars;
    std::string local;
    std::string root;
  } cases[] = {
      {{{"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"CHROME_CONFIG_HOME", std::nullopt},
        {"XDG_CONFIG_HOME", std::nullopt}},
       home + "/.local/share", home + "/.config/google-chrome"},
      {{{"LOCALAPPDATA", "/la"}, {"XDG_DATA_HOME", "/xd"}, {"CHROME_CONFIG_HOME", "/cc"}, {"XDG_CONFIG_HOME", "/xc"}},
       "/la", "/cc/google-chrome"},
      {{{"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", "/xd"}, {"CHROME_CONFIG_HOME", std::nullopt},
        {"XDG_CONFIG_HOME", "/xc"}},
       "/xd", "/xc/google-chrome"},
      // a set LOCALAPPDATA is taken as it stands, even empty (a relative path); empty XDG values do not count
      {{{"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", ""}, {"CHROME_CONFIG_HOME", std::nullopt}, {"XDG_CONFIG_HOME", ""}},
       "", home + "/.config/google-chrome"},
  };
  for (auto& c : cases) {
    c.vars["HOME"] = home;
    c.vars["PATH"] = home + "/nothing";
    ScopedEnv env(c.vars);
    EXPECT_EQ(browsers::LOCAL, c.local);
    EXPECT_EQ(browsers::APP_DIR, (fs::path(c.local) / "Olvenstra" / "Boardlift").string());
    EXPECT_EQ(browsers::browser_entry("chrome").root, c.root);
  }
}

TEST(Discovery, UnknownBrowserKey) {
  EXPECT_THROW(browsers::exe_path("firefox"), std::out_of_range);
  EXPECT_THROW(browsers::list_profiles("firefox"), std::out_of_range);
  EXPECT_THROW(browsers::open_in_profile("firefox", "Default", "about:blank"), std::out_of_range);
  EXPECT_EQ(browsers::last_used_profile("firefox"), "Default");
}

// Waits (bounded) for a file that a detached child writes.
std::string wait_for_file(const fs::path& p) {
  for (int i = 0; i < 400 && !fs::exists(p.string() + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return read_file(p);
}

TEST(OpenInProfile, StartsTheExecutableWithThreeArguments) {
  TempDir t;
  const fs::path out = t / "args.txt";
  // records its own name and every argument, one per line
  write_script(t / "bin/chromium", "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.string() +
                                       "'\n/usr/bin/touch '" + out.string() + ".done'\n");
  ScopedEnv env({{"PATH", (t / "bin").string()}});
  const std::string url = "https://www.pinterest.com/u/b/#olvenstra=1234:\"quoted\" $(x) `y`";
  browsers::open_in_profile("chrome", "Profile 1", url);
  EXPECT_EQ(wait_for_file(out), (t / "bin/chromium").string() + "\n--profile-directory=Profile 1\n" + url + "\n");
}

TEST(OpenInProfile, TheBrowserInheritsNoHandleOfOurs) {
  TempDir t;
  const fs::path out = t / "fds.txt";
  // a descriptor of ours without close-on-exec, at a number the shell never uses
  const int fd = ::open((t / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 900), 900);
  write_script(t / "bin/chromium", "if [ -e /proc/self/fd/900 ]; then echo held; else echo free; fi > '" +
                                       out.string() + "'\n/usr/bin/touch '" + out.string() + ".done'\n");
  ScopedEnv env({{"PATH", (t / "bin").string()}});
  browsers::open_in_profile("chrome", "Default", "about:blank");
  EXPECT_EQ(wait_for_file(out), "free\n");
  ::close(900);
  ::close(fd);
}

TEST(OpenInProfile, Failures) {
  TempDir t;
  fs::create_directories(t / "bin");
  {
    ScopedEnv env({{"PATH", (t / "bin").string()}});
    try {
      browsers::open_in_profile("chrome", "Default", "about:blank");
      ADD_FAILURE() << "no executable, yet it started";
    } catch (const browsers::BrowserNotFound& e) {
      EXPECT_STREQ(e.what(), "chrome");
    }
  }
  const fs::path marker = t / "started";
  write_script(t / "bin/chromium", "/usr/bin/touch '" + marker.string() + "'\n");
  ScopedEnv env({{"PATH", (t / "bin").string()}});
  // an address that the browser would take for a switch is refused, also behind the white space
  // the browser trims off each argument; nothing is started
  for (const char* bad : {"--utility-cmd-prefix=sh", "-v", " --utility-cmd-prefix=sh", "\t\n--x", "\v\f\r -x",
                          "\xc2\xa0--x", "\xe3\x80\x80 --x"})
    EXPECT_THROW(browsers::open_in_profile("chrome", "Default", bad), std::invalid_argument) << bad;
  // an executable that cannot be run: the start failure reaches the caller
  fs::permissions(t / "bin/chromium", fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_EQ(browsers::exe_path("chrome"), (t / "bin/chromium").string());
  EXPECT_THROW(browsers::open_in_profile("chrome", "Default", "about:blank"), std::system_error);
  fs::remove(t / "bin/chromium");
  write_file(t / "bin/chromium", "not a program");
  fs::permissions(t / "bin/chromium", fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_THROW(browsers::open_in_profile("chrome", "Default", "about:blank"), std::system_error);
  EXPECT_FALSE(fs::exists(marker));
}

// The one line a browser that could not start is told by.
TEST(StartReason, TheLineItSaid) {
  const std::string long_line(300, 'x');
  struct Case {
    const char* name;
    std::string output;
    std::string end;
    std::string reason;
  } cases[] = {
      {"Chromium as root: its logged error, after a line of its launcher's shell",
       "/usr/bin/chromium: 9: [: 25273032704: unexpected operator\n"
       "[21114:21114:1219/141310.514347:ERROR:content/browser/zygote_host/zygote_host_impl_linux.cc:103] Running as "
       "root without --no-sandbox is not supported. See https://crbug.com/638180.\n",
       "exit status 1", "Running as root without --no-sandbox is not supported. See https://crbug.com/638180."},
      {"an older log form, FATAL", "[1:2:0101/000000.1:FATAL:x.cc(12)] Check failed: y\n", "signal 6",
       "Check failed: y"},
      {"Chrome's warnings do not count over the first line",
       "cannot open display\n[1:2:0101/000000.1:WARNING:x.cc(12)] something\n", "exit status 1",
       "cannot open display"},
      {"no log line: the first line, trimmed, blank lines skipped", "\r\n   \n  Missing X server \t or $DISPLAY  \r\nmore\n",
       "exit status 1", "Missing X server or $DISPLAY"},
      {"nothing printed: how it ended", "", "exit status 127", "exit status 127"},
      {"only blanks printed", " \n\t\n", "signal 11", "signal 11"},
      {"control and direction characters go", "a\x1b[31mred\x07\xe2\x80\xae\xe2\x81\xa6" "b\n", "exit status 1",
       "a [31mred b"},
      {"a long line is cut", long_line + "\n", "exit status 1",
       std::string(browsers::kReasonChars - 1, 'x') + "\xe2\x80\xa6"},
      {"not UTF-8: replaced, never dropped whole", "bad \xff byte\n", "exit status 1", "bad \xef\xbf\xbd byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(browsers::start_reason(c.output, c.end), c.reason) << c.name;
}

// What a started browser did in its first seconds: an end on a failure is told by the line it
// printed; an end with status 0 (the address handed to a running browser) and a browser still
// running are no failure. Its output still reaches ours.
TEST(OpenInProfile, ABrowserThatEndsAtOnceIsToldByWhatItSaid) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::string> reason;
  } cases[] = {
      {"printed and failed", "echo 'cannot start: no display' >&2\necho second\nexit 3\n", "cannot start: no display"},
      {"failed silently", "exit 4\n", "exit status 4"},
      {"killed", "kill -9 $$\n", "signal 9"},
      {"handed over", "echo 'Opening in existing browser session.'\nexit 0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir t;
    write_script(t / "bin/chromium", c.script);
    ScopedEnv env({{"PATH", (t / "bin").string() + ":/usr/bin:/bin"}});
    const auto watch = browsers::open_in_profile("chrome", "Default", "about:blank");
    ASSERT_TRUE(watch) << c.name;
    std::optional<std::string> got;
    for (int i = 0; i < 300 && !got; ++i) {
      got = browsers::start_failure(*watch);
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, c.reason) << c.name;
  }
  // still running: nothing to tell
  TempDir t;
  write_script(t / "bin/chromium", "exec sleep 3\n");
  ScopedEnv env({{"PATH", (t / "bin").string() + ":/usr/bin:/bin"}});
  const auto watch = browsers::open_in_profile("chrome", "Default", "about:blank");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(browsers::start_failure(*watch));
}

}  // namespace
