// Every text the program shows, in Persian ("fa") and English ("en"), and the first guess of the
// user's language.
//
// The table is built once, on first use, and only read afterwards, from any thread. Texts are plain
// text or Qt rich text with named placeholders in braces ("{id}"), which the caller fills.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace app {

// The key's text in the language, or the key itself when the table lacks it (a language other than
// "fa" and "en" lacks every key). Placeholders stay unfilled.
QString S(const QString& lang, const QString& key);
// Whether the language's table holds the key.
bool S_has(const QString& lang, const QString& key);
// Every key, in table order (the same in both languages).
const QStringList& S_keys();

// A key-to-text function fixed to one language, for the download job and the wizards: a later
// language switch of the window does not change what it gives.
using Translate = std::function<QString(const QString&)>;
Translate lookup_for(const QString& lang);

// The text with each "{name}" replaced by its value; other braces are left alone.
QString fill(QString text, const std::vector<std::pair<QString, QString>>& values);

// What detect_language looks at; a source that failed is none.
struct LanguageSources {
  std::optional<QString> qt_locale_name;      // Qt's system locale, e.g. "fa_IR"
  std::optional<bool> qt_territory_iran;      // whether its territory is Iran
  std::optional<QStringList> qt_ui_languages; // e.g. {"en-US", "fa-IR"}
  std::optional<QString> c_locale;            // the C runtime's locale for LC_CTYPE, no code page
  std::optional<QString> zone_names;          // the local time zone's names, joined by blanks
};

// The sources as this system gives them now; never fails.
LanguageSources language_sources();
// "fa" or "en" from the sources: Qt's locale, then the C runtime's, then the time zone's names.
QString detect_language(const LanguageSources& src);
// "fa" or "en" for this system; never fails.
QString detect_language();

}  // namespace app
