// The helper-extension folder: where it lies, filling it from the shipped copy, comparing the two.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <set>
#include <system_error>

#include "browsers/browsers.h"
#include "browsers/chrome_files.h"
#include "platform/browser_paths.h"

namespace browsers {

using detail::u8path;
using detail::u8str;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Olvenstra Pinterest Helper";

// Names of the top-level regular files of dir, in the file system's listing order.
std::vector<std::string> regular_files(const fs::path& dir) {
  std::vector<std::string> out;
  // Throws when the folder cannot be opened, so callers check first or let it pass up. An entry
  // whose type cannot be read is left out, since the error goes into ec.
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    if (e.is_regular_file(ec)) out.push_back(u8str(e.path().filename()));
  }
  return out;
}

}  // namespace

// Only works the path out; nothing is created here. A failed check of Documents counts as no
// Documents, and the home folder serves instead.
std::string ext_target_dir() {
  const fs::path home = u8path(platform::home_dir());
  const fs::path docs = home / "Documents";
  std::error_code ec;
  const fs::path base = fs::is_directory(docs, ec) ? docs : home;
  return u8str(base / kFolderName);
}

// Without force, a target that already holds something is returned untouched, even if its files
// are old or edited. Otherwise its top-level regular files are made to match those of src;
// subfolders are neither copied nor removed. Returns the target's path and throws on a failed
// listing or copy.
std::string prepare_extension(const std::string& src_text, bool force) {
  const fs::path dst = u8path(ext_target_dir());
  const fs::path src = u8path(src_text);
  if (fs::exists(dst)) {
    if (!fs::is_directory(dst))
      throw fs::filesystem_error("helper-extension folder is not a folder", dst,
                                 std::make_error_code(std::errc::not_a_directory));
    // A default-constructed iterator is the end, so the two differ as soon as the folder has one
    // entry of any type.
    if (!force && fs::directory_iterator(dst) != fs::directory_iterator()) return u8str(dst);
  }
  fs::create_directories(dst);

  // Listed before anything is deleted: if src cannot be read this throws while the old files are
  // still in place.
  const std::vector<std::string> shipped = regular_files(src);
  const std::set<std::string> keep(shipped.begin(), shipped.end());
  for (const std::string& name : regular_files(dst)) {
    if (keep.count(name)) continue;
    std::error_code ignored;  // a file that cannot be deleted stays; the rest goes on
    fs::remove(dst / u8path(name), ignored);
  }
  for (const std::string& name : shipped) {
    const fs::path from = src / u8path(name), to = dst / u8path(name);
    // The content goes first, because writing it renews the modification time that the next call
    // carries over. A failed copy throws and leaves the files copied so far.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    platform::copy_file_times(u8str(from), u8str(to));
    fs::permissions(to, fs::status(from).permissions(), fs::perm_options::replace);  // the read-only flag
  }
  return u8str(dst);
}

std::string _norm(const std::string& p) { return platform::path_compare_form(p); }

// Lower-case hex SHA-256 of the file's content, read through the device rather than loaded whole.
// The error check after hashing catches a read that broke off midway, and every failure is thrown
// as the type folder_issues catches.
std::string _sha(const std::string& p) {
  QFile f(QString::fromStdString(p));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f) || f.error() != QFileDevice::NoError)
    throw fs::filesystem_error("cannot read: " + f.errorString().toStdString(), u8path(p),
                               std::make_error_code(std::errc::io_error));
  return hash.result().toHex().toStdString();
}

// Compares top-level entries by name, then by hash. With a.js and b.js shipped and a folder
// holding a changed b.js and c.js, the result is file_missing a.js, file_modified b.js, file_extra
// c.js. A missing folder is reported as an issue, but a src that cannot be listed throws.
std::vector<ExtensionIssue> folder_issues(const std::string& folder_text, const std::string& src_text) {
  const fs::path folder = u8path(folder_text), src = u8path(src_text);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {{"folder_missing", u8str(fs::path(folder).make_preferred())}};

  const std::vector<std::string> orig = regular_files(src);
  const std::vector<std::string> have = regular_files(folder);
  const std::set<std::string> orig_set(orig.begin(), orig.end()), have_set(have.begin(), have.end());
  std::vector<ExtensionIssue> issues;
  for (const std::string& name : orig) {
    if (!have_set.count(name)) {
      issues.push_back({"file_missing", name});
      continue;
    }
    try {
      if (_sha(u8str(src / u8path(name))) != _sha(u8str(folder / u8path(name))))
        issues.push_back({"file_modified", name});
    } catch (const fs::filesystem_error&) {
      issues.push_back({"file_modified", name});  // a file that cannot be read differs
    }
  }
  for (const std::string& name : have)
    if (!orig_set.count(name)) issues.push_back({"file_extra", name});
  // Folders get a pass of their own because regular_files leaves them out; the trailing slash
  // tells them from files.
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    std::error_code dir_ec;
    const std::string name = u8str(e.path().filename());
    if (e.is_directory(dir_ec) && name != "_metadata") issues.push_back({"file_extra", name + "/"});
  }
  return issues;
}

std::string shipped_extension_dir() {
  std::error_code ec;
  std::string beside;
  // applicationDirPath needs a living application object; without one, beside stays empty and the
  // fallbacks below decide.
  if (QCoreApplication::instance()) {
    beside = u8str(u8path(QCoreApplication::applicationDirPath().toStdString()) / "extension");
    if (fs::is_directory(u8path(beside), ec)) return beside;
  }
#ifdef BOARDLIFT_SOURCE_DIR
  // A build tree has no copy beside the program: the source tree's folder serves.
  const fs::path source = u8path(BOARDLIFT_SOURCE_DIR) / "extension";
  if (beside.empty() || fs::is_directory(source, ec)) return u8str(source);
#endif
  // May name a folder that does not exist; the bare "extension" is relative to the working
  // directory.
  return beside.empty() ? std::string("extension") : beside;
}

}  // namespace browsers
