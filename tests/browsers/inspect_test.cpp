// inspect_extension, _manifest_issues, extension_state and dev_mode_on over small fixtures of
// Chrome's per-profile files ("Secure Preferences", "Preferences").
#include <gtest/gtest.h>

#include "browsers/browsers.h"
#include "test_env.h"

namespace {

using namespace browsers_test;
using browsers::ExtensionInfo;
using browsers::ExtensionIssue;
using browsers::json;
using Issues = std::vector<ExtensionIssue>;

// This one text plays three parts: the shipped manifest on disk, the copy in the helper folder,
// and the stored manifest wherever a case writes $M. An entry holding $M therefore starts out with
// no differences. Expected details below quote its version, such as "1.2 ≠ 1.3", so a new version
// here means changing those strings too. The two content scripts, one with two matches and two js
// files, give the order tests something to shuffle.
const char* kShippedManifest = R"({
  "manifest_version": 3, "name": "Olvenstra Pinterest Helper", "version": "1.3",
  "permissions": ["storage", "tabs"], "host_permissions": ["https://*.pinterest.com/*"],
  "content_scripts": [{"matches": ["https://*.pinterest.com/*", "https://*.pinterest.fr/*"], "js": ["a.js", "b.js"]},
                      {"matches": ["https://x/*"], "js": ["c.js"]}],
  "background": {"service_worker": "bg.js", "type": "module"}})";

// A user-data folder with one profile, a shipped folder and the helper-extension folder (a copy).
class Fixture {
 public:
  // Both folders start with the same two files, so a new fixture has no file differences and each
  // test creates just the one it wants to see. The helper folder has to be created first, because
  // copy_file does not create missing parent folders.
  Fixture() {
    write_file(src_ / "manifest.json", kShippedManifest);
    write_file(src_ / "a.js", "// a\n");
    fs::create_directories(folder());
    for (const char* n : {"manifest.json", "a.js"}) fs::copy_file(src_ / n, folder() / n);
  }
  // The last part of the path is the same text as the manifest's name, with its blanks, and it
  // sits in a different temp folder from the profile files.
  fs::path folder() const { return home_ / "Olvenstra Pinterest Helper"; }
  std::string root() const { return root_.str(); }
  std::string src() const { return src_.str(); }

  // Writes a profile file; "$F" becomes the folder's path and "$M" the shipped manifest (as JSON).
  void write(const char* file, std::string text) const {
    // dump() returns the path with its quotes and with backslashes escaped. Fixtures therefore
    // write "path":$F without quotes of their own, and a Windows path still makes valid JSON.
    replace(text, "$F", json(folder().string()).dump());
    replace(text, "$M", kShippedManifest);
    // The file goes under "Default", the same profile name that inspect(), state() and dev_mode()
    // ask for; the two have to stay equal.
    write_file(root_ / "Default" / file, text);
  }
  void sp(const std::string& text) const { write("Secure Preferences", text); }
  void p(const std::string& text) const { write("Preferences", text); }

  // The root is passed explicitly, so the answer comes from this fixture's files and not from a
  // browser installed on the machine.
  ExtensionInfo inspect() const { return browsers::inspect_extension("chrome", "Default", folder().string(), src(), root()); }
  // Takes no shipped folder, since this call only answers with a state and compares no files or
  // manifests.
  std::string state() const { return browsers::extension_state("chrome", "Default", folder().string(), root()); }
  bool dev_mode() const { return browsers::dev_mode_on("chrome", "Default", root()); }

 private:
  static void replace(std::string& s, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains the token itself
    // cannot make the loop run forever.
    for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
  }
  TempDir root_, src_, home_;
};

// {"extensions":{"settings":{...}}} around entries.
std::string settings(const std::string& entries) { return R"({"extensions":{"settings":{)" + entries + "}}}"; }

// The two texts go through Fixture::write, so they may use $F and $M. The expected value is the
// whole result, so a surplus issue fails a case just as a wrong state does.
struct InspectCase {
  const char* name;
  std::optional<std::string> sp, p;  // none: no file
  ExtensionInfo want;
};

// "none" does not by itself mean an empty issue list: a case below expects "none" together with an
// other_path issue and spells that value out.
const ExtensionInfo kNone{"none", std::nullopt, {}};
// The issues are compared as a vector, so they must be given in the order in which the function
// reports them.
ExtensionInfo enabled(const char* id, Issues issues = {}) { return {"enabled", id, std::move(issues)}; }
ExtensionInfo disabled(const char* id, Issues issues = {}) { return {"disabled", id, std::move(issues)}; }

// Covers which entry is taken as ours, how its state is worked out, and which issues come with it.
// With our path, an entry is found when location is 4, 4.0, null or absent, but not when it is 8.
TEST(InspectExtension, Table) {
  // Many entries leave out "manifest" on purpose: without a stored manifest there is nothing to
  // compare, so those cases expect no manifest issues. A non-empty disable_reasons outweighs
  // "state":1, while an empty list or 0 leaves the entry switched on. The last case fixes the
  // order of issues: the manifest ones with the version last, then other_path, then the file ones.
  const InspectCase cases[] = {
      {"no profile files", std::nullopt, std::nullopt, kNone},
      {"files that are not JSON are skipped", "{oops", "\xff\xfe", kNone},
      {"a file with a NUL after its object is skipped",
       settings(R"("a":{"path":$F,"location":4,"manifest":$M})") + '\0' + "junk", std::nullopt, kNone},
      {"ours, switched on", settings(R"("a":{"path":$F,"location":4,"manifest":$M})"), std::nullopt, enabled("a")},
      {"Secure Preferences wins for the same id",
       settings(R"("a":{"path":$F,"location":4})"), settings(R"("a":{"path":$F,"location":4,"state":0})"), enabled("a")},
      {"found in Preferences alone", R"({})", settings(R"("a":{"path":$F})"), enabled("a")},
      {"location 8 is not ours, nor another folder", settings(R"("a":{"path":$F,"location":8,"manifest":$M})"),
       std::nullopt, kNone},
      {"location 4.0", settings(R"("a":{"path":$F,"location":4.0})"), std::nullopt, enabled("a")},
      {"location null", settings(R"("a":{"path":$F,"location":null})"), std::nullopt, enabled("a")},
      {"the first of two entries of our folder", settings(R"("b":{"path":$F,"location":4,"manifest":$M},"a":{"path":$F,"location":4,"manifest":$M,"state":0})"),
       std::nullopt, enabled("b")},
      {"state absent, disable_reasons []", settings(R"("a":{"path":$F,"disable_reasons":[]})"), std::nullopt, enabled("a")},
      {"state 1, disable_reasons [1]", settings(R"("a":{"path":$F,"state":1,"disable_reasons":[1]})"), std::nullopt,
       disabled("a")},
      {"state 0", settings(R"("a":{"path":$F,"state":0})"), std::nullopt, disabled("a")},
      {"state 1.0, disable_reasons 0", settings(R"("a":{"path":$F,"state":1.0,"disable_reasons":0})"), std::nullopt,
       enabled("a")},
      {"another folder, same name, ours loaded",
       settings(R"("a":{"path":$F,"manifest":$M},"z":{"path":"/elsewhere/helper","manifest":{"name":"Olvenstra Pinterest Helper"}})"),
       std::nullopt, enabled("a", {{"other_path", "/elsewhere/helper"}})},
      {"another folder, same name, ours not loaded",
       settings(R"("z":{"path":"/elsewhere/helper","location":1,"manifest":{"name":"Olvenstra Pinterest Helper"}})"),
       std::nullopt, {"none", std::nullopt, {{"other_path", "/elsewhere/helper"}}}},
      {"same name without a path, with an empty path, with another name",
       settings(R"("a":{"path":$F},"x":{"manifest":{"name":"Olvenstra Pinterest Helper"}},"y":{"path":"","manifest":{"name":"Olvenstra Pinterest Helper"}},"w":{"path":"/w","manifest":{"name":"olvenstra pinterest helper"}})"),
       std::nullopt, enabled("a")},
      {"an unreadable stored manifest of another entry is skipped",
       settings(R"("a":{"path":$F},"x":{"path":"/x","manifest":"text"})"), std::nullopt, enabled("a")},
      {"entries that are not objects are ignored, a path that is not text is not ours",
       settings(R"("n":5,"q":{"path":7},"a":{"path":$F})"), std::nullopt, enabled("a")},
      {"settings empty or null adds nothing", R"({"extensions":{"settings":[]}})", R"({"extensions":{"settings":null}})", kNone},
      {"several differences, in order",
       settings(R"("a":{"path":$F,"manifest":{"name":"Olvenstra Pinterest Helper","version":"1.2","permissions":["storage"],
                 "host_permissions":[],"content_scripts":[],"background":{"service_worker":"old.js"}}},
                 "o":{"path":"/other","manifest":{"name":"Olvenstra Pinterest Helper"}})"),
       std::nullopt,
       enabled("a", {{"manifest_permissions", ""}, {"manifest_host_permissions", ""}, {"manifest_scripts", ""},
                     {"manifest_background", ""}, {"manifest_version", "1.2 \u2260 1.3"}, {"other_path", "/other"},
                     {"file_extra", "extra.txt"}})},
  };
  for (const InspectCase& c : cases) {
    // A new fixture for each case, so a profile file written by one case cannot be read by the
    // next.
    Fixture f;
    if (c.sp) f.sp(*c.sp);
    if (c.p) f.p(*c.p);
    // The case is picked by the start of its name, so renaming it would lose the extra file and
    // with it the expected file_extra issue.
    if (std::string(c.name).starts_with("several")) write_file(f.folder() / "extra.txt", "");
    EXPECT_EQ(f.inspect(), c.want) << c.name;
  }
}

// A file nested deeper than Chrome itself reads is unreadable like any broken file: skipped, and
// never walked (a stack's worth of levels ended the program on the first copy or comparison).
TEST(InspectExtension, FilesNestedTooDeepAreUnreadable) {
  // On its own this entry gives "enabled" with no issues, so any other answer below comes from the
  // nesting around it.
  const std::string ours = R"("a":{"path":$F,"location":4,"manifest":$M})";
  const std::string deep = nested_lists(100000);
  // settings() adds three objects around the entries: the top level, "extensions" and "settings".
  // That makes 3 + 197 = 200 levels, which is still read; the last case puts one more list around
  // it, and at 201 the file is dropped.
  const std::string at_bound = nested_lists(197);  // with the three levels around it: 200
  // Too much depth costs the whole file and not just the deep entry: our own entry, intact in the
  // same file, is lost as well. It is still found when the other profile file holds it.
  const InspectCase cases[] = {
      {"a deep stored manifest in Secure Preferences", settings(R"("a":{"path":$F,"location":4,"manifest":)" + deep + "}"),
       std::nullopt, kNone},
      {"Secure Preferences deep elsewhere, ours in Preferences",
       R"({"x":)" + deep + "}", settings(ours), enabled("a")},
      {"Preferences deep, ours in Secure Preferences", settings(ours), R"({"x":)" + deep + "}", enabled("a")},
      {"a deep other entry in Secure Preferences", settings(ours + R"(,"z":{"path":"/z","manifest":)" + deep + "}"),
       std::nullopt, kNone},
      {"nested as deep as Chrome reads", settings(ours + R"(,"z":)" + at_bound), std::nullopt, enabled("a")},
      {"one level deeper", settings(ours + R"(,"z":[)" + at_bound + "]"), std::nullopt, kNone},
  };
  for (const InspectCase& c : cases) {
    Fixture f;
    if (c.sp) f.sp(*c.sp);
    if (c.p) f.p(*c.p);
    EXPECT_EQ(f.inspect(), c.want) << c.name;
    // extension_state has to respect the same depth limit. The two functions can differ on other
    // input, as the Polls test shows, but not on these files.
    EXPECT_EQ(f.state(), c.want.state) << c.name;
  }
  // The shipped manifest too: nothing to compare with, as for a broken one.
  Fixture f;
  // The stored version "0" would be reported against a readable shipped manifest, so the lack of a
  // manifest_version issue below shows that the comparison was skipped.
  f.sp(settings(R"("a":{"path":$F,"manifest":{"name":"Olvenstra Pinterest Helper","version":"0"}})"));
  // Only the shipped side is rewritten. The helper folder keeps the old text, which is why
  // manifest.json is expected as modified while a.js still matches.
  write_file(fs::path(f.src()) / "manifest.json", R"({"name":"Olvenstra Pinterest Helper","x":)" + deep + "}");
  EXPECT_EQ(f.inspect(), enabled("a", {{"file_modified", "manifest.json"}}));
}

// The stored path must be matched by the place it names, not by its spelling. Both
// inspect_extension and extension_state are held to this.
TEST(InspectExtension, PathForms) {
  Fixture f;
  const std::string folder = f.folder().string();
#ifdef _WIN32
  const char sep = '\\';
  const char* other_case = "enabled";  // Windows paths compare without letter case
#else
  const char sep = '/';
  const char* other_case = "none";  // letter case counts on this system
#endif
  // The third form turns /t/h/Name into /t/h//./x/../Name. It has a doubled separator, a "." step
  // and a detour through x, a folder the fixture never creates, so the match must not depend on x
  // being there.
  struct Case {
    std::string path;
    const char* state;
  } cases[] = {
      {folder, "enabled"},
      {folder + sep, "enabled"},
      {folder.substr(0, folder.rfind(sep)) + sep + sep + "." + sep + "x" + sep + ".." + sep +
           folder.substr(folder.rfind(sep) + 1),
       "enabled"},
      {[&] {
         std::string up = folder;
         // The cast to unsigned char is needed because toupper is undefined for negative values,
         // which a plain char can hold for bytes above 127.
         for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         return up;
       }(),
       other_case},
  };
  for (const Case& c : cases) {
    // The path is put in directly instead of through $F, which would always give the fixture's own
    // spelling. Each round overwrites the file, so one fixture serves all the forms.
    f.sp(settings("\"a\":{\"path\":" + json(c.path).dump() + "}"));
    EXPECT_EQ(f.inspect().state, c.state) << c.path;
    EXPECT_EQ(f.state(), c.state) << c.path;
  }
}

// Goes through three stages on one fixture: folder changed but not loaded, loaded with a changed
// file, loaded with the folder gone.
TEST(InspectExtension, FolderIssuesOnlyWhenLoaded) {
  Fixture f;
  // The new text is as long as the old one, five bytes, so comparing file sizes alone would not
  // notice the change.
  write_file(f.folder() / "a.js", "// A\n");
  // not loaded: the tampered folder is not looked at
  EXPECT_EQ(f.inspect(), kNone);
  // A switched-off entry still counts as loaded, so the folder is checked for it as well.
  f.sp(settings(R"("a":{"path":$F,"state":0})"));
  EXPECT_EQ(f.inspect(), disabled("a", {{"file_modified", "a.js"}}));
  // With the folder gone a single folder_missing issue is expected, carrying the folder's path,
  // and not one issue for each shipped file.
  fs::remove_all(f.folder());
  EXPECT_EQ(f.inspect(), disabled("a", {{"folder_missing", f.folder().string()}}));
}

// A broken shipped manifest must not make the inspection fail; it only takes away what would have
// been compared with it.
TEST(InspectExtension, ShippedManifestUnreadable) {
  Fixture f;
  // The entries "o" and "p" have an empty name and no name at all. With no shipped name to look
  // for, neither may be taken as a second copy, which would add an other_path issue.
  f.sp(settings(R"("a":{"path":$F,"manifest":{"name":"Olvenstra Pinterest Helper","version":"0"}},
                   "o":{"path":"/other","manifest":{"name":""}},"p":{"path":"/p","manifest":{}})"));
  write_file(fs::path(f.src()) / "manifest.json", "{broken");
  // no name to compare, no manifest issues; the folder's copy now differs
  EXPECT_EQ(f.inspect(), enabled("a", {{"file_modified", "manifest.json"}}));
}

// Text that is not JSON is skipped, but JSON that parses and then has the wrong kind of value in a
// place that matters is an error. The empty list and null accepted for "settings" in the first
// table are the exceptions to keep in mind.
TEST(InspectExtension, WrongShapesFail) {
  const std::pair<const char*, const char*> cases[] = {
      {"top level a list", R"([{"extensions":{}}])"},
      {"extensions null", R"({"extensions":null})"},
      {"extensions a list", R"({"extensions":[]})"},
      {"settings a non-empty list", R"({"extensions":{"settings":[1]}})"},
      {"settings a text", R"({"extensions":{"settings":"x"}})"},
      {"our stored manifest not an object", R"({"extensions":{"settings":{"a":{"path":$F,"manifest":[1]}}}})"},
      {"a content script not an object", R"({"extensions":{"settings":{"a":{"path":$F,"manifest":{"content_scripts":["x"]}}}}})"},
  };
  for (const auto& [name, text] : cases) {
    // Each shape is tried in both files, because a fault in either one has to surface even when
    // the other file is absent.
    for (const char* file : {"Secure Preferences", "Preferences"}) {
      Fixture f;
      f.write(file, text);
      EXPECT_THROW(f.inspect(), std::runtime_error) << name << " in " << file;
    }
  }
  Fixture f;
  // Without a root the browser's name has to be looked up, and an unknown one throws. With a root
  // given, as in the next line, the name is not needed and the empty profile simply answers
  // "none".
  EXPECT_THROW(browsers::inspect_extension("firefox", "Default", f.folder().string(), f.src()), std::out_of_range);
  EXPECT_EQ(browsers::inspect_extension("firefox", "Default", f.folder().string(), f.src(), f.root()), kNone);
}

// _manifest_issues: the stored manifest against the shipped one.
TEST(ManifestIssues, Table) {
  // Each pair is a stored manifest and the issues expected against kShippedManifest. Order inside
  // permissions, matches and js does not matter, but repeats do: "tabs" listed twice is a
  // difference. The order of the content scripts themselves counts. Of the background only
  // service_worker is compared, so a missing or different "type" gives no issue, and a different
  // name gives none either.
  const std::pair<const char*, Issues> cases[] = {
      {kShippedManifest, {}},
      {"null", {}},
      {"{}", {}},  // an empty stored manifest counts as none
      {R"({"name":"x"})", {{"manifest_permissions", ""}, {"manifest_host_permissions", ""}, {"manifest_scripts", ""},
              {"manifest_background", ""}, {"manifest_version", "None \u2260 1.3"}}},
      {R"({"version":"1.3","permissions":["tabs","storage"],"host_permissions":["https://*.pinterest.com/*"],
          "content_scripts":[{"matches":["https://*.pinterest.fr/*","https://*.pinterest.com/*"],"js":["b.js","a.js"]},
                             {"matches":["https://x/*"],"js":["c.js"]}],"background":{"service_worker":"bg.js"}})",
       {}},
      {R"({"version":"1.3","permissions":["storage","tabs","tabs"],"host_permissions":["https://*.pinterest.com/*"],
          "content_scripts":[{"matches":["https://x/*"],"js":["c.js"]},
                             {"matches":["https://*.pinterest.com/*","https://*.pinterest.fr/*"],"js":["a.js","b.js"]}],
          "background":{"service_worker":"bg.js"}})",
       {{"manifest_permissions", ""}, {"manifest_scripts", ""}}},
      {R"({"version":"1.3","permissions":["storage","Tabs"],"host_permissions":["https://*.pinterest.com/*","<all_urls>"],
          "content_scripts":[{"matches":["https://*.pinterest.com/*","https://*.pinterest.fr/*"],"js":["a.js","b.js"]},
                             {"matches":["https://x/*"],"js":["c.js"]}]})",
       {{"manifest_permissions", ""}, {"manifest_host_permissions", ""}, {"manifest_background", ""}}},
      {R"({"version":1.2,"permissions":["storage","tabs"],"host_permissions":["https://*.pinterest.com/*"],
          "content_scripts":[{"matches":["https://*.pinterest.com/*","https://*.pinterest.fr/*"],"js":["a.js","b.js"]},
                             {"matches":["https://x/*"],"js":["c.js"]}],"background":{"service_worker":"bg.js","type":"x"}})",
       {{"manifest_version", "1.2 \u2260 1.3"}}},
  };
  // One folder serves the whole test; the steps below rewrite its manifest.json, so each depends
  // on the write before it.
  TempDir src;
  write_file(src / "manifest.json", kShippedManifest);
  for (const auto& [stored, want] : cases)
    EXPECT_EQ(browsers::_manifest_issues(json::parse(stored), src.str()), want) << stored;

  // no version on the shipped side; a shipped manifest that cannot be read gives nothing
  write_file(src / "manifest.json", R"({"version":null})");
  // A null version is shown as "None", just as a missing one is. Neither side has the other
  // fields, so the version is the only issue.
  EXPECT_EQ(browsers::_manifest_issues(json::parse(R"({"version":"2"})"), src.str()),
            (Issues{{"manifest_version", "2 \u2260 None"}}));
  // objects are compared key by key, whatever the order of their keys
  write_file(src / "manifest.json", R"({"version":{"major":1,"minor":3},"background":{"service_worker":{"a":1,"b":[2]}}})");
  EXPECT_EQ(browsers::_manifest_issues(
                json::parse(R"({"version":{"minor":3,"major":1},"background":{"service_worker":{"b":[2],"a":1}}})"),
                src.str()),
            Issues{});
  // One extra key inside service_worker is enough to make the two objects differ, although the
  // keys they share are equal.
  EXPECT_EQ(browsers::_manifest_issues(
                json::parse(R"({"version":{"minor":3,"major":1},"background":{"service_worker":{"b":[2],"a":1,"c":0}}})"),
                src.str()),
            (Issues{{"manifest_background", ""}}));
  // From here the shipped side cannot be parsed, so even a stored version that would differ yields
  // an empty list.
  write_file(src / "manifest.json", "not json");
  EXPECT_EQ(browsers::_manifest_issues(json::parse(R"({"version":"2"})"), src.str()), Issues{});
  EXPECT_EQ(browsers::_manifest_issues(json::parse("[1]"), src.str()), Issues{});  // nothing to compare with first
  // With a readable shipped manifest back in place, the same "[1]" that was just accepted now
  // throws: the stored shape is only checked once there is something to compare it with.
  write_file(src / "manifest.json", kShippedManifest);
  EXPECT_THROW(browsers::_manifest_issues(json::parse("[1]"), src.str()), std::runtime_error);
  EXPECT_THROW(browsers::_manifest_issues(json::parse(R"({"permissions":"tabs"})"), src.str()), std::runtime_error);
  EXPECT_THROW(browsers::_manifest_issues(json::parse(R"({"background":"bg.js"})"), src.str()), std::runtime_error);
}

// State and developer mode are expected separately because one can fail while the other still
// answers from the same files.
struct PollCase {
  const char* name;
  std::optional<std::string> sp, p;
  const char* state;  // nullptr: extension_state fails
  bool dev;
};

// extension_state has looser rules than inspect_extension: a switched-on match in either file wins
// over switched-off ones, whatever their order, and location 8 is accepted.
TEST(Polls, ExtensionStateAndDevMode) {
  const PollCase cases[] = {
      {"no files", std::nullopt, std::nullopt, "none", false},
      {"location 8, switched on: counts here", settings(R"("a":{"path":$F,"location":8})"), std::nullopt, "enabled", false},
      {"off in Secure Preferences, on in Preferences", settings(R"("a":{"path":$F,"state":0})"),
       settings(R"("a":{"path":$F})"), "enabled", false},
      {"first off, second on", settings(R"("a":{"path":$F,"disable_reasons":[1]},"b":{"path":$F})"), std::nullopt,
       "enabled", false},
      {"only switched-off matches", settings(R"("a":{"path":$F,"disable_reasons":[1]},"b":{"path":$F,"state":0})"),
       std::nullopt, "disabled", false},
      {"other folders only", settings(R"("a":{"path":"/x"})"), std::nullopt, "none", false},
      {"developer_mode only in Preferences", R"({})", R"({"extensions":{"ui":{"developer_mode":true}}})", "none", true},
      {"developer_mode false in both", R"({"extensions":{"ui":{"developer_mode":false}}})",
       R"({"extensions":{"ui":{"developer_mode":false}}})", "none", false},
      {"extensions null in Secure Preferences", R"({"extensions":null})",
       R"({"extensions":{"ui":{"developer_mode":true}}})", nullptr, true},
      {"Secure Preferences a list", R"([1])", R"({"extensions":{"ui":{"developer_mode":true}}})", nullptr, true},
      {"ui of another kind", R"({"extensions":{"ui":[true]}})", "not json", "none", false},
      {"not JSON at all", "{", "{", "none", false},
      {"a NUL after the object", settings(R"("a":{"path":$F})") + '\0',
       std::string(R"({"extensions":{"ui":{"developer_mode":true}}})") + '\0' + "{}", "none", false},
  };
  for (const PollCase& c : cases) {
    Fixture f;
    if (c.sp) f.sp(*c.sp);
    if (c.p) f.p(*c.p);
    // A null state stands for an expected exception, so it has to be tested first; comparing a
    // std::string with a null pointer is undefined.
    if (c.state) EXPECT_EQ(f.state(), c.state) << c.name;
    else EXPECT_THROW(f.state(), std::runtime_error) << c.name;
    // Checked even after state() has thrown: a malformed Secure Preferences must not hide the
    // developer_mode set in Preferences.
    EXPECT_EQ(f.dev_mode(), c.dev) << c.name;
  }
  // Puts the two functions side by side on the same files, so that their differences stay
  // deliberate.
  Fixture f;
  f.sp(settings(R"("a":{"path":$F,"location":8})"));
  EXPECT_EQ(f.inspect(), kNone);  // while extension_state answers "enabled"
  f.sp(settings(R"("a":{"path":$F,"state":0})"));
  f.p(settings(R"("a":{"path":$F})"));
  // inspect_extension lets Secure Preferences win for the same id, whereas the table expects
  // "enabled" from extension_state for this pair of files.
  EXPECT_EQ(f.inspect().state, "disabled");
  // No root is passed here, so the unknown browser name has to be looked up and the lookup throws.
  EXPECT_THROW(browsers::extension_state("firefox", "Default", f.folder().string()), std::out_of_range);
  EXPECT_THROW(browsers::dev_mode_on("firefox", "Default"), std::out_of_range);
}

}  // namespace
