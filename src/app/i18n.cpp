/*
 * Looks up texts by language and key, fills their placeholders, and guesses the starting language.
 * Lookups go through one shared table that is built from the rows on first use, with a hash for
 * each language. For the guess, language_sources() gathers what the system reports and
 * detect_language() judges it, so the decision itself depends on nothing but the struct it is
 * given.
 */
#include "app/i18n.h"

#include "app/i18n_table.h"
#include "platform/locale_names.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace app {

namespace {

struct Table {
  QStringList keys;
  QHash<QString, QString> en;
  QHash<QString, QString> fa;
};

// Built once, on first use (thread-safe), and only read afterwards.
const Table& table() {
  static const Table t = [] {
    Table t;
    for (const TextRow& row : text_rows()) {
      const QString key = QString::fromUtf8(row.key);
      t.keys << key;
      // An empty cell is a text not written yet: the lookup shows the key instead.
      if (*row.en) t.en.insert(key, QString::fromUtf8(row.en));
      if (*row.fa) t.fa.insert(key, QString::fromUtf8(row.fa));
    }
    return t;
  }();
  return t;
}

// Null for a code other than "en" and "fa"; callers must check before using it.
const QHash<QString, QString>* language(const QString& lang) {
  if (lang == QLatin1String("en")) return &table().en;
  if (lang == QLatin1String("fa")) return &table().fa;
  return nullptr;
}

}  // namespace

QString S(const QString& lang, const QString& key) {
  const auto* texts = language(lang);
  if (!texts) return key;
  const auto it = texts->constFind(key);
  return it == texts->constEnd() ? key : *it;
}

bool S_has(const QString& lang, const QString& key) {
  const auto* texts = language(lang);
  return texts && texts->contains(key);
}

const QStringList& S_keys() { return table().keys; }

Translate lookup_for(const QString& lang) {
  // The returned function owns this copy, so it stays valid after the caller's string changes or
  // is gone.
  const QString fixed = lang;
  return [fixed](const QString& key) { return S(fixed, key); };
}

QString fill(QString text, const std::vector<std::pair<QString, QString>>& values) {
  // One pass over the text, so that a value holding braces is never filled in turn.
  static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
  QString out;
  qsizetype done = 0;
  auto it = placeholder.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    const auto v = std::find_if(values.begin(), values.end(), [&](const auto& p) { return p.first == name; });
    // An unknown name leaves `done` where it was, so its placeholder is copied verbatim with the
    // next stretch. With only b = "1", "{a}-{b}" first matches {a} and skips it, then at {b}
    // copies "{a}-" and adds "1".
    if (v == values.end()) continue;
    out += QStringView(text).mid(done, m.capturedStart() - done);
    out += v->second;
    done = m.capturedEnd();
  }
  // The tail after the last replacement, or the whole text when nothing was replaced.
  out += QStringView(text).mid(done);
  return out;
}

LanguageSources language_sources() {
  LanguageSources src;
  // Each group of sources has its own try block, so a failure in one still lets the later ones be
  // read.
  try {
    const QLocale sys = QLocale::system();
    src.qt_locale_name = sys.name();
    src.qt_territory_iran = sys.territory() == QLocale::Iran;
    src.qt_ui_languages = sys.uiLanguages();
  } catch (...) {
  }
  try {
    src.c_locale = QString::fromStdString(platform::c_locale_name());
  } catch (...) {
  }
  try {
    if (auto names = platform::time_zone_names()) {
      src.zone_names = QString::fromStdString(*names);
    } else {
      // Qt names the zone by its IANA id ("Asia/Tehran") and its abbreviation now ("+0330").
      const QTimeZone zone = QTimeZone::systemTimeZone();
      src.zone_names = QString::fromUtf8(QTimeZone::systemTimeZoneId()) + QLatin1Char(' ') +
                       zone.abbreviation(QDateTime::currentDateTime());
    }
  } catch (...) {
  }
  return src;
}

// One Persian sign is enough and unset sources are skipped, so an "en_US" locale with the zone
// "Asia/Tehran" still gives "fa". English is the answer only when no source matches.
QString detect_language(const LanguageSources& src) {
  const QString fa = QStringLiteral("fa");
  if (src.qt_locale_name && src.qt_locale_name->toLower().startsWith(fa)) return fa;
  if (src.qt_territory_iran && *src.qt_territory_iran) return fa;
  if (src.qt_ui_languages)
    for (const QString& l : *src.qt_ui_languages)
      if (l.toLower().startsWith(fa)) return fa;
  if (src.c_locale) {
    const QString c = src.c_locale->toLower();
    if (c.startsWith(fa) || c.startsWith(QLatin1String("persian"))) return fa;
  }
  if (src.zone_names) {
    // Lowered first, because the searched words are lower case and zone names are not.
    const QString z = src.zone_names->toLower();
    if (z.contains(QLatin1String("iran")) || z.contains(QLatin1String("tehran"))) return fa;
  }
  return QStringLiteral("en");
}

QString detect_language() {
  try {
    return detect_language(language_sources());
  } catch (...) {
    return QStringLiteral("en");
  }
}

}  // namespace app
