// The helper extension's status line under the profile choice, and the install, remove and
// reinstall buttons that follow it.
#include "app/window.h"

#include "app/window_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace app {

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
  const browsers::ExtensionInfo rec = inspect();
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
