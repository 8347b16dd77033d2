// Against real Chromium: it writes its own "Local State" and profile files (driven by the harness
// in tests/support/chromium over the DevTools pipe), and the module must read what it wrote;
// open_in_profile must really start it in the named profile. Chromium is reached through the
// wrapper in tests/support/chromium/bin (--no-sandbox only as root, headless, closed network).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "browsers/browsers.h"
#include "support/http_server.h"
#include "test_env.h"

namespace {

using namespace browsers_test;
using browsers::ExtensionInfo;
using browsers::ExtensionIssue;
using browsers::json;

const fs::path kSource = BOARDLIFT_SOURCE_DIR;
const fs::path kHarness = kSource / "tests/support/chromium/chromium.js";
const fs::path kWrapperDir = kSource / "tests/support/chromium/bin";
const fs::path kHelperSrc = kSource / "tests/browsers/fixtures/helper";

bool have_real_chromium() {
  if (fs::exists("/usr/lib/chromium/chromium")) return true;
  if (const char* p = std::getenv("BOARDLIFT_REAL_CHROMIUM")) return fs::exists(p);
  return false;
}

// The environment of one test: PATH starts with the wrapper, Chromium's user-data folder is
// $CHROME_CONFIG_HOME/chromium inside the test's temp folder, the home folder too.
class RealChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_real_chromium()) GTEST_SKIP() << "no Chromium installed";
    QProcess node;
    node.start("node", {"--version"});
    if (!node.waitForFinished(30000) || node.exitCode() != 0) GTEST_SKIP() << "no node";
    fs::create_directories(t_ / "home/Documents");
    const char* path = std::getenv("PATH");
    env_ = std::make_unique<ScopedEnv>(std::map<std::string, std::optional<std::string>>{
        {"PATH", kWrapperDir.string() + ":" + (path ? path : "/usr/bin:/bin")},
        {"HOME", (t_ / "home").string()},
        {"CHROME_CONFIG_HOME", (t_ / "config").string()},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"BOARDLIFT_CHROMIUM_PIDFILE", (t_ / "pids").string()},
    });
    ASSERT_EQ(browsers::browser_entry("chrome").label, "Chromium");
    root_ = browsers::browser_entry("chrome").root;
    ASSERT_EQ(root_, (t_ / "config/chromium").string());
  }
  void TearDown() override {
    // Whatever Chromium is left (open_in_profile starts it detached) is ended here: the browser
    // first, then every helper process that still names the test's folder (crash handler,
    // zygotes, utilities), before the temp folder goes.
    if (fs::exists(t_ / "pids")) {
      std::istringstream ids(read_file(t_ / "pids"));
      for (pid_t pid; ids >> pid;) end_process(pid);
    }
    for (pid_t pid : processes_naming(t_.str())) end_process(pid);
  }

  // Live processes whose command line holds text.
  static std::vector<pid_t> processes_naming(const std::string& text) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      if (pid != ::getpid() && running(pid) && read_file(e.path() / "cmdline").find(text) != std::string::npos)
        out.push_back(pid);
    }
    return out;
  }

  static bool running(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] != 'Z';
  }
  static void end_process(pid_t pid) {
    if (!running(pid)) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (running(pid)) ::kill(pid, SIGKILL);
  }

  // Runs the harness to its end (bounded) and returns its JSON report.
  json harness(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start("node", QStringList{QString::fromStdString(kHarness.string())} + args);
    EXPECT_TRUE(p.waitForFinished(180000)) << "harness did not finish";
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const json out = json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    EXPECT_FALSE(out.is_discarded()) << err.toStdString();
    return out;
  }

  TempDir t_;
  std::unique_ptr<ScopedEnv> env_;
  std::string root_;
};

TEST_F(RealChromium, ReadsWhatChromiumWrote) {
  const std::string helper = browsers::prepare_extension(kHelperSrc.string());
  ASSERT_EQ(helper, (t_ / "home/Documents/Olvenstra Pinterest Helper").string());

  // Default: loaded and Developer mode on; "Profile 2": loaded, then switched off.
  const QString ud = QString::fromStdString(root_), dir = QString::fromStdString(helper);
  const json first = harness({"--user-data-dir", ud, "--load-extension", dir, "--dev-mode", "on"});
  const json second = harness({"--user-data-dir", ud, "--profile-directory", "Profile 2", "--load-extension", dir,
                               "--disable-loaded"});
  ASSERT_EQ(first["extensions"].size(), 1u);
  const std::string id = first["extensions"][0]["id"];
  ASSERT_EQ(second["extensions"][0]["id"], id);

  // The profile list, from what Chromium put into "Local State".
  const json state = json::parse(read_file(fs::path(root_) / "Local State"));
  const json& cache = state["profile"]["info_cache"];
  ASSERT_TRUE(cache.contains("Default") && cache.contains("Profile 2")) << cache.dump();
  const auto shown = [&](const char* d) { return cache[d]["name"].get<std::string>() + "  [" + d + "]"; };
  EXPECT_EQ(browsers::list_profiles("chrome"),
            (std::vector<browsers::ProfileEntry>{{"Default", shown("Default")}, {"Profile 2", shown("Profile 2")}}));
  EXPECT_EQ(state["profile"]["last_used"], "Profile 2");
  EXPECT_EQ(browsers::last_used_profile("chrome"), "Profile 2");

  // The extension's entries as Chromium recorded them.
  const ExtensionInfo on{"enabled", id, {}}, off{"disabled", id, {}};
  EXPECT_EQ(browsers::inspect_extension("chrome", "Default", helper, kHelperSrc.string()), on);
  EXPECT_EQ(browsers::inspect_extension("chrome", "Profile 2", helper, kHelperSrc.string()), off);
  EXPECT_EQ(browsers::extension_state("chrome", "Default", helper), "enabled");
  EXPECT_EQ(browsers::extension_state("chrome", "Profile 2", helper), "disabled");
  EXPECT_TRUE(browsers::dev_mode_on("chrome", "Default"));
  EXPECT_FALSE(browsers::dev_mode_on("chrome", "Profile 2"));
  // a folder Chromium did not load from is not ours
  EXPECT_EQ(browsers::extension_state("chrome", "Default", kHelperSrc.string()), "none");

  // The helper folder changed behind Chromium's back.
  std::string content = read_file(fs::path(helper) / "content.js");
  content[content.size() / 2] ^= 1;
  write_file(fs::path(helper) / "content.js", content);
  EXPECT_EQ(browsers::inspect_extension("chrome", "Default", helper, kHelperSrc.string()).issues,
            (std::vector<ExtensionIssue>{{"file_modified", "content.js"}}));
  write_file(fs::path(helper) / "notes.txt", "x");
  EXPECT_EQ(browsers::inspect_extension("chrome", "Default", helper, kHelperSrc.string()).issues,
            (std::vector<ExtensionIssue>{{"file_modified", "content.js"}, {"file_extra", "notes.txt"}}));
  // a forced preparation puts the folder right again
  browsers::prepare_extension(kHelperSrc.string(), true);
  EXPECT_EQ(browsers::inspect_extension("chrome", "Default", helper, kHelperSrc.string()), on);
}

// The interface language Chromium itself takes from the environment (the locale its pages are
// made in, read on its own chrome://version page), against the one worked out for it, for
// environments that name a language in more than one place or under another code.
TEST_F(RealChromium, TheInterfaceLanguageIsChromiumsOwn) {
  if (!fs::exists("/usr/lib/chromium/locales/fa.pak") && !std::getenv("BOARDLIFT_REAL_CHROMIUM"))
    GTEST_SKIP() << "Chromium's Persian (chromium-l10n) is not installed";
  const auto none = std::nullopt;
  struct Row {
    std::optional<std::string> language, lc_all, lc_messages, lang;
  } rows[] = {
      {none, none, none, "fa_IR.UTF-8"},
      {none, "C.UTF-8", none, "fa_IR.UTF-8"},
      {none, "C", none, "fa_IR.UTF-8"},
      {none, "POSIX", none, "fa_IR.UTF-8"},
      {none, none, "C", "fa_IR.UTF-8"},
      {"C:fa", none, none, none},
      {"prs", none, none, none},
      {none, "C", "de_DE.UTF-8", "fa_IR.UTF-8"},
      {"xx", "C", none, "fa_IR.UTF-8"},
      {"fa", none, none, "C"},
      {none, none, none, "C"},
      {"es_MX", none, none, none},
  };
  int n = 0;
  for (const Row& r : rows) {
    ScopedEnv env({{"LANGUAGE", r.language}, {"LC_ALL", r.lc_all}, {"LC_MESSAGES", r.lc_messages}, {"LANG", r.lang}});
    const std::string what = "LANGUAGE=" + r.language.value_or("-") + " LC_ALL=" + r.lc_all.value_or("-") +
                             " LC_MESSAGES=" + r.lc_messages.value_or("-") + " LANG=" + r.lang.value_or("-");
    const QString dir = QString::fromStdString((t_ / ("locale-" + std::to_string(++n))).string());
    const json out = harness({"--user-data-dir", dir, "--navigate", "chrome://version", "--eval",
                              "Intl.DateTimeFormat().resolvedOptions().locale + ' ' + document.documentElement.dir"});
    ASSERT_TRUE(out.contains("eval") && out["eval"].is_string()) << what << ": " << out.dump();
    const std::string seen = out["eval"];
    const std::string locale = browsers::chrome_ui_locale("chrome");
    EXPECT_EQ(locale + (browsers::chrome_ui_rtl("chrome") ? " rtl" : " ltr"), seen) << what;
  }
}

TEST_F(RealChromium, OpenInProfileStartsItInThatProfile) {
  testsupport::HttpServer srv;
  testsupport::Reply page;
  page.body = "<!doctype html><title>board</title><p>board";
  page.content_type = "text/html";
  srv.set("/user/board/", page);
  const std::string url = srv.url("/user/board/") + "?from=test#olvenstra=" + std::to_string(srv.port()) +
                          ":0123456789abcdef0123456789abcdef";

  const auto watch = browsers::open_in_profile("chrome", "Profile 2", url);

  for (int i = 0; i < 1200 && srv.count("/user/board/") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto seen = srv.requests_to("/user/board/");
  ASSERT_FALSE(seen.empty()) << "Chromium never asked for the page";
  EXPECT_EQ(seen[0].query, "from=test");
  EXPECT_FALSE(browsers::start_failure(*watch)) << "a Chromium that runs did not fail to start";

  // The browser process got the profile and the address, each as one argument.
  std::istringstream ids(read_file(t_ / "pids"));
  pid_t pid = 0;
  ASSERT_TRUE(ids >> pid);
  std::vector<std::string> argv;
  std::istringstream cmdline(read_file("/proc/" + std::to_string(pid) + "/cmdline"));
  for (std::string a; std::getline(cmdline, a, '\0');) argv.push_back(a);
  EXPECT_NE(std::find(argv.begin(), argv.end(), "--profile-directory=Profile 2"), argv.end());
  EXPECT_NE(std::find(argv.begin(), argv.end(), url), argv.end());
  // and Chromium made that profile in its own user-data folder
  EXPECT_TRUE(fs::is_directory(fs::path(root_) / "Profile 2"));
}

// Chromium as users start it (Debian's launcher, no flag of ours), run as root: it refuses to
// start without a sandbox flag, and says so; that line is what the failed start is told by.
TEST_F(RealChromium, AsRootWithoutASandboxFlagItCannotStartAndSaysWhy) {
  if (::getuid() != 0) GTEST_SKIP() << "not root: Chromium starts";
  const fs::path launcher = fs::exists("/usr/bin/chromium") ? fs::path("/usr/bin/chromium")
                                                             : fs::path("/usr/lib/chromium/chromium");
  fs::create_directories(t_ / "bin");
  fs::create_symlink(launcher, t_ / "bin/chromium");
  ScopedEnv env({{"PATH", (t_ / "bin").string() + ":/usr/bin:/bin"}});
  const auto watch = browsers::open_in_profile("chrome", "Default", "about:blank");
  std::optional<std::string> why;
  for (int i = 0; i < 600 && !why; ++i) {
    why = browsers::start_failure(*watch);
    if (!why) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(why) << "Chromium as root without a sandbox flag did not end on a failure";
  EXPECT_NE(why->find("root"), std::string::npos) << *why;
  EXPECT_NE(why->find("--no-sandbox"), std::string::npos) << *why;
  EXPECT_EQ(why->find("ERROR"), std::string::npos) << "its log prefix stays out: " << *why;
  EXPECT_LE(QString::fromStdString(*why).size(), browsers::kReasonChars);
}

}  // namespace
