// What both wizards share of Chrome: starting it on a blank page, and one whole reading of a
// profile's two files for the remove wizard's end test.
#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "browsers/browsers.h"
#include "platform/utf8_path.h"
#include "wizard/wizard.h"

namespace wizard {

namespace {

constexpr const char* kProfileFiles[] = {"Secure Preferences", "Preferences"};

}  // namespace

bool open_blank_chrome(const QString& profile, const char* wizard_name) {
  try {
    browsers::open_in_profile("chrome", profile.toStdString(), "about:blank");
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << wizard_name << "wizard: Chrome could not be started:" << e.what();
  } catch (...) {
    qWarning().noquote() << wizard_name << "wizard: Chrome could not be started";
  }
  return false;
}

std::optional<std::string> whole_extension_state(const std::string& profile, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::u8path(browsers::browser_entry("chrome").root) / platform::u8path(profile);
  // The files are read once; the verdict is made from exactly those bytes, laid out as a
  // profile of their own, so that it is the one extension_state gives for them.
  QTemporaryDir copy;
  if (!copy.isValid()) return std::nullopt;
  const QString copy_profile = QDir(copy.path()).filePath(QStringLiteral("p"));
  if (!QDir().mkpath(copy_profile)) return std::nullopt;
  for (const char* name : kProfileFiles) {
    const fs::path file = dir / name;
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) continue;  // absent: holds nothing
    QFile f(QString::fromStdU16String(file.u16string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    if (!nlohmann::json::accept(bytes.constData(), bytes.constData() + bytes.size())) return std::nullopt;
    QFile out(QDir(copy_profile).filePath(QString::fromUtf8(name)));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return std::nullopt;
  }
  return browsers::extension_state("chrome", "p", folder, copy.path().toStdString());
}

}  // namespace wizard
