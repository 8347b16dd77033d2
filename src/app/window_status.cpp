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

}  // namespace

browsers::ExtensionInfo Window::inspect() {
  QString profile = c_profile ? c_profile->currentData().toString() : QString();
  if (profile.isEmpty()) profile = QStringLiteral("Default");
  try {
    info = browsers::inspect_extension("chrome", profile.toStdString(), ext_dir, EXT_SRC);
  } catch (...) {
    info = browsers::ExtensionInfo{};
  }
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

void Window::refresh_ext() {
  if (wizard) return;  // the wizard polls Chrome's files itself; the line stays as it was
  // A real profile's settings files run to megabytes: read them again only when they, the
  // helper folder or the shipped copy changed since the last tick.
  QString profile = c_profile ? c_profile->currentData().toString() : QString();
  if (profile.isEmpty()) profile = QStringLiteral("Default");
  std::optional<std::string> stamp;
  try {
    stamp = inspection_stamp(profile, ext_dir);
  } catch (...) {
    stamp.reset();
  }
  browsers::ExtensionInfo rec;
  if (stamp && *stamp == _status_stamp) {
    rec = info = _status_info;
  } else {
    rec = inspect();
    _status_stamp = stamp.value_or(std::string());
    _status_info = rec;
  }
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
