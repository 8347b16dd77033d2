// What both wizards share of Chrome: starting it on a blank page, telling whether it still runs
// and whether its windows can be seen, and one whole reading of a profile's two files for the
// remove wizard's end test, made in memory.
#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <filesystem>
#include <vector>

#include "browsers/browsers.h"
#include "platform/browser_paths.h"
#include "platform/utf8_path.h"
#include "wizard/wizard.h"

namespace wizard {

namespace {

constexpr const char* kProfileFiles[] = {"Secure Preferences", "Preferences"};

}  // namespace

std::shared_ptr<const platform::StartWatch> open_blank_chrome(const QString& profile, const char* wizard_name) {
  try {
    return browsers::open_in_profile("chrome", profile.toStdString(), "about:blank");
  } catch (const std::exception& e) {
    qWarning().noquote() << wizard_name << "wizard: Chrome could not be started:" << e.what();
  } catch (...) {
    qWarning().noquote() << wizard_name << "wizard: Chrome could not be started";
  }
  return nullptr;
}

std::pair<QString, QString> gone_texts(const Tr& tr, const std::shared_ptr<const platform::StartWatch>& launched) {
  std::optional<std::string> why;
  try {
    if (launched) why = browsers::start_failure(*launched);
  } catch (...) {
  }
  if (!why) return {tr(QStringLiteral("wiz_gone_title")), tr(QStringLiteral("wiz_gone"))};
  QString body = tr(QStringLiteral("wiz_nostart"));
  body.replace(QStringLiteral("{reason}"), QString::fromStdString(*why).toHtmlEscaped());
  return {tr(QStringLiteral("wiz_nostart_title")), body};
}

bool chrome_gone() {
  if (platform::browser_running(browsers::browser_entry("chrome").root)) return false;
  return winutil::find_chrome_window(u"") == 0;
}

bool chrome_unseen(int ticks) {
  if (winutil::desktop().kind() == "none") return true;
  return ticks > kBlindTicks && winutil::find_chrome_window(u"") == 0;
}

NoChrome no_chrome(int ticks) {
  if (ticks >= kGoneTicks && chrome_gone()) return NoChrome::gone;
  if (chrome_unseen(ticks)) return NoChrome::unseen;
  return NoChrome::wait;
}

Lost window_lost(int& lost_ticks) {
  if (chrome_gone()) return Lost::gone;
  return ++lost_ticks < kLostTicks ? Lost::wait : Lost::look_again;
}

std::optional<std::string> whole_extension_state(const std::string& profile, const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path dir = platform::u8path(browsers::browser_entry("chrome").root) / platform::u8path(profile);
  // Each file is read once and parsed once, in memory; the verdict is made from exactly those
  // bytes, by the same judge as extension_state.
  std::vector<std::optional<browsers::json>> docs;
  for (const char* name : kProfileFiles) {
    const fs::path file = dir / name;
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) {  // absent: holds nothing
      docs.emplace_back();
      continue;
    }
    QFile f(QString::fromStdU16String(file.u16string()));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    std::optional<browsers::json> doc =
        browsers::parse_chrome_file(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!doc) return std::nullopt;  // caught halfway through a rewrite
    docs.push_back(std::move(doc));
    // A helper seen switched on in a whole first file is not gone, whatever the second holds.
    if (docs.size() == 1 && browsers::extension_state_of(docs, folder) == "enabled") return "enabled";
  }
  return browsers::extension_state_of(docs, folder);
}

}  // namespace wizard
