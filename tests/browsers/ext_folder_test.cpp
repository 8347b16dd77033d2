// The helper-extension folder: where it lies, filling it, comparing it with the shipped copy,
// and the comparison form of paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "browsers/browsers.h"
#include "platform/browser_paths.h"
#include "test_env.h"

namespace {

using namespace browsers_test;
using browsers::ExtensionIssue;
using Issues = std::vector<ExtensionIssue>;

// Spelled out here and not taken from the module, so a change of the folder's name there fails
// these tests.
const char* kFolder = "Olvenstra Pinterest Helper";

// One home folder goes through three states: no Documents, a plain file of that name, a real
// folder. Just the last moves the target below Documents; the other two fall back to the home
// folder itself.
TEST(ExtTargetDir, DocumentsOrHome) {
  TempDir home;
  ScopedEnv env({{"HOME", home.str()}});
  EXPECT_EQ(browsers::ext_target_dir(), (home / kFolder).string());
  write_file(home / "Documents", "a file, not a folder");
  EXPECT_EQ(browsers::ext_target_dir(), (home / kFolder).string());
  // The plain file has to go first, because create_directories cannot make a folder where a file
  // already has the name.
  fs::remove(home / "Documents");
  fs::create_directories(home / "Documents");
  EXPECT_EQ(browsers::ext_target_dir(), (home / "Documents" / kFolder).string());
  EXPECT_FALSE(fs::exists(home / "Documents" / kFolder));  // creates nothing
}

// A shipped folder with two files and a subfolder, and a home of its own.
class Prepared : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(src_ / "manifest.json", R"({"name":"Helper","version":"1.0"})");
    write_file(src_ / "content.js", "// content\n");
    write_file(src_ / "icons/icon.png", "png");
    // Without this folder ext_target_dir would answer with the home folder itself, and dst() would
    // name a place that prepare_extension does not use. The target folder is left absent, so each
    // test chooses its starting state.
    fs::create_directories(home_ / "Documents");
  }
  fs::path dst() const { return home_ / "Documents" / kFolder; }
  // Lists one level and does not descend. A folder's name gets a trailing slash, so "mine/" cannot
  // be mistaken for a file called "mine", and the set makes the order of the listing irrelevant.
  std::set<std::string> names(const fs::path& dir) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    return out;
  }
  TempDir src_, home_;
  // Has to stay below home_: members are built in the order of declaration, and this initializer
  // already reads the path. It is also destroyed before the two folders are.
  ScopedEnv env_{{{"HOME", home_.str()}}};
};

TEST_F(Prepared, FillsAnAbsentOrEmptyFolder) {
  EXPECT_EQ(browsers::prepare_extension(src_.str()), dst().string());
  EXPECT_EQ(names(dst()), (std::set<std::string>{"manifest.json", "content.js"}));  // no subfolders copied
  EXPECT_EQ(read_file(dst() / "content.js"), "// content\n");
  fs::remove_all(dst());
  // The second start is a folder that exists but holds nothing; it has to be filled just like an
  // absent one.
  fs::create_directories(dst());
  browsers::prepare_extension(src_.str());
  EXPECT_EQ(names(dst()), (std::set<std::string>{"manifest.json", "content.js"}));
}

TEST_F(Prepared, LeavesANonEmptyFolderAlone) {
  // A single entry is enough to count as non-empty, even a lone _metadata folder. In that round no
  // shipped file may appear next to it, though both are missing.
  for (const char* what : {"file", "subfolder"}) {
    fs::remove_all(dst());
    if (std::string(what) == "file") write_file(dst() / "content.js", "changed");
    else fs::create_directories(dst() / "_metadata");
    const auto before = names(dst());
    EXPECT_EQ(browsers::prepare_extension(src_.str()), dst().string()) << what;
    EXPECT_EQ(names(dst()), before) << what;
  }
  // dst() still holds _metadata from the last round, which is why a source that does not exist
  // goes unnoticed. With an absent target the same kind of call throws, as the Failures test
  // shows.
  EXPECT_EQ(browsers::prepare_extension("/nonexistent/src"), dst().string());  // src not even read
}

TEST_F(Prepared, ForceRestoresShippedFilesAndTheirTimes) {
  write_file(dst() / "content.js", "changed");
  write_file(dst() / "extra.txt", "x");
  fs::create_directories(dst() / "_metadata");
  fs::create_directories(dst() / "mine");
  // Two days back, so a copy that merely got the current time could not match by chance.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(src_ / "content.js", old_time);
  fs::permissions(src_ / "manifest.json", fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  browsers::prepare_extension(src_.str(), true);
  // extra.txt is gone while both folders stay: forcing deletes unknown files but leaves subfolders
  // in place.
  EXPECT_EQ(names(dst()), (std::set<std::string>{"manifest.json", "content.js", "_metadata/", "mine/"}));
  EXPECT_EQ(read_file(dst() / "content.js"), "// content\n");
  EXPECT_EQ(fs::last_write_time(dst() / "content.js"), old_time);
  // std::filesystem offers no access time, so it is read through stat; whole seconds are compared.
  struct stat a {}, b {};
  ::stat((src_ / "content.js").c_str(), &a);
  ::stat((dst() / "content.js").c_str(), &b);
  EXPECT_EQ(a.st_atim.tv_sec, b.st_atim.tv_sec);
  EXPECT_EQ(fs::status(dst() / "manifest.json").permissions(), fs::perms::owner_read | fs::perms::group_read);
  // The two folders that survived are judged differently: _metadata is passed over, while any
  // other folder is reported with a slash after its name.
  EXPECT_TRUE(browsers::folder_issues(dst().string(), src_.str()) == (Issues{{"file_extra", "mine/"}}));
}

// Makes one file of a folder undeletable for its lifetime: immutable when running as root (which
// deletes from read-only folders), else by a read-only folder (whose files stay writable).
class Undeletable {
 public:
  explicit Undeletable(const fs::path& file) : file_(file) {
    if (::geteuid() == 0) {
      ok_ = set_immutable(true);
    } else {
      // Removing a file needs write permission on its folder, not on the file. Read and execute
      // stay, so the folder can still be listed and its files opened.
      fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
      ok_ = true;
    }
  }
  // Has to run before the temp folder is cleared away, which would otherwise meet the same
  // obstacle. The folder gets full owner rights back, whatever mode it had before.
  ~Undeletable() {
    if (::geteuid() == 0) set_immutable(false);
    else fs::permissions(file_.parent_path(), fs::perms::owner_all, fs::perm_options::replace);
  }
  // False can come up just in the root case, when the file cannot be opened or the file system
  // refuses the flag; the test is then skipped.
  bool ok() const { return ok_; }

 private:
  bool set_immutable(bool on) {
    // Read-only is enough for these ioctls, and it is needed for the way back: a file that is
    // already immutable can no longer be opened for writing.
    const int fd = ::open(file_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first so that just the one bit changes. If this read fails, the
    // && below skips the write, which would otherwise set flags worked out from zero.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  fs::path file_;
  bool ok_ = false;
};

TEST_F(Prepared, ForceGoesOnWhenAnUnknownFileCannotBeDeleted) {
  write_file(dst() / "stuck.txt", "x");
  // Both shipped files exist beforehand because, without root, the folder is read-only during the
  // call: they can be rewritten in place, but no new file could be created.
  write_file(dst() / "manifest.json", "old");
  write_file(dst() / "content.js", "old");
  {
    // Lives just for this block, so the folder is back to normal before the checks and the
    // fixture's cleanup. The skip below leaves the function, and the destructor still runs.
    Undeletable stuck(dst() / "stuck.txt");
    if (!stuck.ok()) GTEST_SKIP() << "this file system cannot make a file undeletable";
    EXPECT_EQ(browsers::prepare_extension(src_.str(), true), dst().string());
  }
  EXPECT_TRUE(fs::exists(dst() / "stuck.txt"));
  EXPECT_EQ(read_file(dst() / "content.js"), "// content\n");
  EXPECT_EQ(read_file(dst() / "manifest.json"), read_file(src_ / "manifest.json"));
}

TEST_F(Prepared, Failures) {
  write_file(dst(), "a file where the folder should be");
  EXPECT_THROW(browsers::prepare_extension(src_.str()), fs::filesystem_error);
  EXPECT_THROW(browsers::prepare_extension(src_.str(), true), fs::filesystem_error);
  // With the target absent again the source really has to be read, so its absence now comes out as
  // an exception.
  fs::remove(dst());
  EXPECT_THROW(browsers::prepare_extension((src_ / "missing").string()), fs::filesystem_error);
}

TEST(ShippedExtensionDir, SourceTreeWithoutAProgramFolder) {
  // no application object: the build tree's source folder serves
  EXPECT_EQ(browsers::shipped_extension_dir(), (fs::path(BOARDLIFT_SOURCE_DIR) / "extension").string());
}

// The digest is SHA-256 in lower-case hex. An empty file has a digest like any other; a file that
// cannot be opened throws and does not yield an empty string.
TEST(Sha, DigestAndFailure) {
  TempDir t;
  write_file(t / "abc", "abc");
  EXPECT_EQ(browsers::_sha((t / "abc").string()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  write_file(t / "empty", "");
  EXPECT_EQ(browsers::_sha((t / "empty").string()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_THROW(browsers::_sha((t / "none").string()), fs::filesystem_error);
}

// folder_issues over a table of changes made to a copy of the shipped folder.
struct IssueCase {
  const char* name;
  std::function<void(const fs::path& folder)> change;
  // Compared as a vector, so the order counts: problems with shipped files first, then extra
  // files, then extra folders.
  Issues want;
};

TEST(FolderIssues, Table) {
  const IssueCase cases[] = {
      {"identical, plus Chrome's _metadata", [](const fs::path& f) { fs::create_directories(f / "_metadata/x"); }, {}},
      {"one byte changed", [](const fs::path& f) { write_file(f / "b.js", "bbbc"); }, {{"file_modified", "b.js"}}},
      {"missing", [](const fs::path& f) { fs::remove(f / "a.js"); }, {{"file_missing", "a.js"}}},
      {"letter case differs",
       [](const fs::path& f) { fs::rename(f / "a.js", f / "A.js"); },
       {{"file_missing", "a.js"}, {"file_extra", "A.js"}}},
      {"extra file and extra folder (its files never reported)",
       [](const fs::path& f) {
         write_file(f / "x.txt", "");
         write_file(f / "sub/inner.js", "");
       },
       {{"file_extra", "x.txt"}, {"file_extra", "sub/"}}},
      {"a folder in place of a shipped file",
       [](const fs::path& f) {
         // The file must go before a folder can take its name. Two issues follow, since a folder
         // does not stand in for the shipped file and is itself unknown.
         fs::remove(f / "a.js");
         fs::create_directories(f / "a.js");
       },
       {{"file_missing", "a.js"}, {"file_extra", "a.js/"}}},
  };
  for (const IssueCase& c : cases) {
    // A fresh pair for each case, so that no change carries over into the next.
    TempDir src, folder;
    write_file(src / "a.js", "aaa");
    write_file(src / "b.js", "bbb");
    write_file(src / "manifest.json", "{}");
    fs::create_directories(src / "icons");  // shipped subfolders take no part
    for (const char* n : {"a.js", "b.js", "manifest.json"}) fs::copy_file(src / n, folder / n);
    c.change(folder.path());
    EXPECT_EQ(browsers::folder_issues(folder.str(), src.str()), c.want) << c.name;
  }
}

TEST(FolderIssues, OrderFollowsTheListings) {
  TempDir src, folder;
  for (int i = 0; i < 12; ++i) write_file(src / ("f" + std::to_string(i)), "s");
  // Just the even numbers are copied: f0, f4 and f8 with other content, f2, f6 and f10 unchanged.
  // That gives three modified and six missing files; with five extra files and one folder, 15
  // issues are expected.
  for (int i = 0; i < 12; i += 2) write_file(folder / ("f" + std::to_string(i)), i % 4 ? "s" : "changed");
  for (int i = 0; i < 5; ++i) write_file(folder / ("x" + std::to_string(i)), "");
  fs::create_directories(folder / "dir");
  Issues want;
  // The order of a directory listing is unspecified, so the expected list is built from the same
  // listing. A folder_issues that sorted its result could fail here.
  for (const auto& e : fs::directory_iterator(src.path())) {
    const std::string n = e.path().filename().string();
    if (!fs::exists(folder / n)) want.push_back({"file_missing", n});
    else if (read_file(folder / n) != "s") want.push_back({"file_modified", n});
  }
  for (const auto& e : fs::directory_iterator(folder.path()))
    if (e.is_regular_file() && !fs::exists(src / e.path().filename())) want.push_back({"file_extra", e.path().filename().string()});
  // Added after the loop, because extra folders come after all extra files, wherever the listing
  // happens to place them.
  want.push_back({"file_extra", "dir/"});
  EXPECT_EQ(browsers::folder_issues(folder.str(), src.str()), want);
}

TEST(FolderIssues, MissingFolderUnreadableFileAndFailures) {
  TempDir src, folder;
  write_file(src / "a.js", "a");
  EXPECT_EQ(browsers::folder_issues((folder / "nope").string(), src.str()),
            (Issues{{"folder_missing", (folder / "nope").string()}}));
  // A plain file where the folder should be counts as a missing folder too, and the issue carries
  // the full path, not just a name.
  write_file(folder / "x", "");
  EXPECT_EQ(browsers::folder_issues((folder / "x").string(), src.str()),
            (Issues{{"folder_missing", (folder / "x").string()}}));
  EXPECT_THROW(browsers::folder_issues(folder.str(), (src / "missing").string()), fs::filesystem_error);
  // Root can read a file whatever its mode, so the unreadable case can be set up just for other
  // users. Such a file is reported as modified, and x is still there from the check above.
  if (::geteuid() != 0) {
    write_file(folder / "a.js", "a");
    fs::permissions(folder / "a.js", fs::perms::none, fs::perm_options::replace);
    EXPECT_EQ(browsers::folder_issues(folder.str(), src.str()), (Issues{{"file_modified", "a.js"}, {"file_extra", "x"}}));
  }
}

TEST(Norm, ComparisonForms) {
  struct Case {
    const char* in;
    // A backslash is an ordinary character in this form, so "C:..\x" is one single name. Exactly
    // two leading slashes are kept, while three or more shrink to one.
    const char* posix;
    const char* windows;  // lexical Windows form, before lower-casing
  } cases[] = {
      {"/home/u/Docs/X", "/home/u/Docs/X", "\\home\\u\\Docs\\X"},
      {"/home//u/./Docs/../Docs/X/", "/home/u/Docs/X", "\\home\\u\\Docs\\X"},
      {"C:/Users/Me//Documents/./a/../Helper\\", "C:/Users/Me/Documents/Helper\\", "C:\\Users\\Me\\Documents\\Helper"},
      {"", ".", "."},
      {".", ".", "."},
      {"/..", "/", "\\"},
      {"../a/../../b", "../../b", "..\\..\\b"},
      {"a/..", ".", "."},
      {"//server/share/x/..", "//server/share", "\\\\server\\share\\"},
      {"///a", "/a", "\\\\\\a"},  // no share name: all of it is the drive
      {"C:..\\x", "C:..\\x", "C:..\\x"},  // drive-relative: ".." stays
      {"C:\\..\\x", "C:\\..\\x", "C:\\x"},  // never above the root
  };
  // Both functions work on the text alone and never look at the disk, so the Windows form can be
  // tested on this system. In "../a/../../b" the first inner ".." cancels "a"; the next has
  // nothing left to cancel and stays, giving "../../b".
  for (const Case& c : cases) {
    EXPECT_EQ(platform::posix_normpath(c.in), c.posix) << c.in;
    EXPECT_EQ(platform::windows_normpath(c.in), c.windows) << c.in;
  }
  // on this system the comparison form keeps letter case
  EXPECT_EQ(browsers::_norm("/Home/A/"), "/Home/A");
  EXPECT_NE(browsers::_norm("/home/a"), browsers::_norm("/HOME/A"));
}

TEST(WindowsCommandLine, EachArgumentArrivesWhole) {
  struct Case {
    std::vector<std::string> argv;
    const char* want;
  } cases[] = {
      {{"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", "--profile-directory=Profile 1", "https://x/"},
       "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" \"--profile-directory=Profile 1\" https://x/"},
      {{"a", ""}, "a \"\""},
      {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"C:\\dir\\"}, "C:\\dir\\"},
      {{"C:\\my dir\\"}, "\"C:\\my dir\\\\\""},
      {{"a\\\\\"b"}, "a\\\\\\\\\\\"b"},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::windows_command_line(c.argv), c.want) << c.want;
}

}  // namespace
