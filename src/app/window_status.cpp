// The helper extension's status line under the profile choice, and the install, remove and
// reinstall buttons that follow it.
#include "app/window.h"

#include "app/window_support.h"
#include "platform/utf8_path.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace app {

namespace {

namespace fs = std::filesystem;

// A file's identity for the status line: its size and time of change, "-" when it is missing.
// Empty when it changed less than a few seconds ago: a file rewritten in place within the
// file system's clock tick could keep both, so a fresh change is always read again.
std::optional<std::string> stamp_of(const fs::path& p, fs::file_time_type now) {
  std::error_code ec;
  const auto status = fs::status(p, ec);
  if (ec || !fs::exists(status)) return std::string("-");
  const auto when = fs::last_write_time(p, ec);
  if (ec || now - when < std::chrono::seconds(3)) return std::nullopt;
  const auto size = fs::is_regular_file(status) ? fs::file_size(p, ec) : 0;
  return std::to_string(size) + "@" + std::to_string(when.time_since_epoch().count());
}

// What an inspection of `profile` reads: the profile's two settings files, and every entry of
// the helper folder and of the shipped copy. Empty when any of it cannot be trusted to be
// unchanged (see stamp_of): the inspection then runs.
std::optional<std::string> inspection_stamp(const QString& profile, const std::string& ext_dir) {
  const auto now = fs::file_time_type::clock::now();
  std::string out = profile.toStdString();
  auto add = [&](const fs::path& p) {
    const auto s = stamp_of(p, now);
    if (!s) return false;
    out += "\n" + platform::u8string(p) + "=" + *s;
    return true;
  };
  const fs::path dir = platform::u8path(browsers::browser_entry("chrome").root) / platform::u8path(profile.toStdString());
  if (!add(dir / "Secure Preferences") || !add(dir / "Preferences")) return std::nullopt;
  for (const std::string& folder : {ext_dir, EXT_SRC}) {
    const fs::path f = platform::u8path(folder);
    if (!add(f)) return std::nullopt;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(f, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& e : entries)
      if (!add(e)) return std::nullopt;
  }
  return out;
}

// The chosen profile's folder name ("Default" when none is chosen).
QString chosen_profile(const QComboBox* c_profile) {
  QString profile = c_profile ? c_profile->currentData().toString() : QString();
  return profile.isEmpty() ? QStringLiteral("Default") : profile;
}

// One inspection; the empty record when it fails. Runs on any thread: everything it reads is
// given (Chrome's folder is looked up by the caller).
browsers::ExtensionInfo inspection(const std::string& profile, const std::string& ext_dir, const std::string& root) {
  try {
    return browsers::inspect_extension("chrome", profile, ext_dir, EXT_SRC, root);
  } catch (...) {
    return browsers::ExtensionInfo{};
  }
}

std::string chrome_root() {
  try {
    return browsers::browser_entry("chrome").root;
  } catch (...) {
    return std::string();
  }
}

}  // namespace

browsers::ExtensionInfo Window::inspect() {
  // Fresher than anything the tick's reader is on: its answer will be dropped.
  ++_status_gen;
  _status_busy = false;
  _status_asked.reset();
  info = inspection(chosen_profile(c_profile).toStdString(), ext_dir, chrome_root());
  return info;
}

QString Window::ext_state() { return QString::fromStdString(inspect().state); }

QStringList Window::issue_lines(const std::optional<browsers::ExtensionInfo>& given) {
  const browsers::ExtensionInfo& rec = given ? *given : info;
  QStringList out;
  for (const auto& issue : rec.issues)
    out << fill(tr_(QStringLiteral("iss_") + QString::fromStdString(issue.code)),
                {{QStringLiteral("d"), QString::fromStdString(issue.detail)}});
  return out;
}

// inspection_stamp, or none when the stamp itself cannot be taken.
static std::optional<std::string> stamp_now(const QString& profile, const std::string& ext_dir) {
  try {
    return inspection_stamp(profile, ext_dir);
  } catch (...) {
    return std::nullopt;
  }
}

void Window::refresh_ext() {
  if (wizard) return;  // the wizard polls Chrome's files itself; the line stays as it was
  // A real profile's settings files run to megabytes: read them again only when they, the
  // helper folder or the shipped copy changed since the last tick.
  const QString profile = chosen_profile(c_profile);
  const std::optional<std::string> stamp = stamp_now(profile, ext_dir);
  if (stamp && *stamp == _status_stamp) {
    info = _status_info;
  } else {
    inspect();
    _status_stamp = stamp.value_or(std::string());
    _status_info = info;
  }
  _draw_ext(info);
}

void Window::_refresh_ext_tick() {
  if (wizard) return;
  const QString profile = chosen_profile(c_profile);
  const std::optional<std::string> stamp = stamp_now(profile, ext_dir);
  if (stamp && *stamp == _status_stamp) {
    info = _status_info;
    _draw_ext(info);
    return;
  }
  // The reader is already on these very files.
  if (stamp && _status_busy && _status_asked == stamp) return;
  if (!_status_pool) {
    _status_pool = std::make_unique<QThreadPool>();
    _status_pool->setMaxThreadCount(1);
  }
  // An inspection still waiting for the reader would be older than this one.
  _status_pool->clear();
  const std::uint64_t gen = ++_status_gen;
  _status_busy = true;
  _status_asked = stamp;
  const std::string p = profile.toStdString(), dir = ext_dir, root = chrome_root();
  _status_pool->start([this, gen, p, dir, root, stamp] {
    browsers::ExtensionInfo rec = inspection(p, dir, root);
    QMetaObject::invokeMethod(
        this,
        [this, gen, p, stamp, rec = std::move(rec)] {
          if (gen != _status_gen) return;  // something newer was asked for meanwhile
          _status_busy = false;
          _status_asked.reset();
          if (wizard || chosen_profile(c_profile).toStdString() != p) return;
          info = rec;
          _status_stamp = stamp.value_or(std::string());
          _status_info = rec;
          _draw_ext(rec);
        },
        Qt::QueuedConnection);
  });
}

void Window::_draw_ext(const browsers::ExtensionInfo& rec) {
  const QStringList issues = issue_lines(rec);
  const bool none = rec.state == "none";

  QString key, colour;
  if (none) {
    key = QStringLiteral("ext_none");
    colour = QStringLiteral("#ffb4b4");
  } else if (!issues.isEmpty()) {
    key = QStringLiteral("ext_update");
    colour = QStringLiteral("#ffd98a");
  } else if (rec.state == "disabled") {
    key = QStringLiteral("ext_off");
    colour = QStringLiteral("#ffd98a");
  } else {
    key = QStringLiteral("ext_ok");
    colour = QStringLiteral("#6ee7a0");
  }
  l_ext->setTextFormat(Qt::RichText);
  l_ext->setText(tr_(key));
  l_ext->setStyleSheet(QStringLiteral("color: ") + colour + QStringLiteral(";"));

  // The tooltip is plain text: the issue lines without their tags, one per line.
  static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
  QStringList plain;
  for (QString line : issues) plain << line.remove(tag);
  l_ext->setToolTip(plain.join(QLatin1Char('\n')));

  b_reinstall->setText(tr_(issues.isEmpty() ? QStringLiteral("reinstall_btn") : QStringLiteral("update_btn")));
  b_install->setVisible(none);
  b_remove->setVisible(!none);
  b_reinstall->setVisible(!none || !issues.isEmpty());
}

}  // namespace app
