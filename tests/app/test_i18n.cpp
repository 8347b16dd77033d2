// The translation table as a whole, its lookups, and the first guess of the user's language.
#include "app/i18n.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

const QStringList kLanguages = {"en", "fa"};

QSet<QString> placeholders(const QString& text) {
  QSet<QString> names;
  auto it = QRegularExpression(R"(\{(\w+)\})").globalMatch(text);
  while (it.hasNext()) names.insert(it.next().captured(1));
  return names;
}

TEST(Table, BothLanguagesHoldEveryKeyWithText) {
  const QStringList& keys = app::S_keys();
  // The design's 192 keys, the two of the update's safe download (where it saved the file, and
  // that it would not run an unsigned one), the log line of a settings file kept aside, the four
  // of the form's checks that name what is wrong with the folder or the proxy, the install
  // wizard's two about Developer mode after "I turned it on", the seven of a job that saved
  // nothing or whose page never answered, and the seven of the wizards' cards for a Chrome that
  // cannot be seen or has ended and for a folder dialog left to the user (and that last one for
  // GTK's file chooser, whose accept button reads otherwise), and the five that tell of a Chrome
  // that could not start (the job's log line and message, the wizards' card).
  EXPECT_EQ(keys.size(), 221);
  EXPECT_TRUE(keys.contains("wiz_dev_wait") && keys.contains("wiz_dev_still_off"));
  EXPECT_TRUE(keys.contains("upd_saved") && keys.contains("upd_unsigned"));
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "a key is listed twice";
  for (const QString& key : keys)
    for (const QString& lang : kLanguages) {
      EXPECT_TRUE(app::S_has(lang, key)) << lang.toStdString() << " lacks " << key.toStdString();
      EXPECT_FALSE(app::S(lang, key).trimmed().isEmpty()) << lang.toStdString() << " " << key.toStdString();
    }
}

// The callers fill these names; a key that lost or gained one would show a raw "{name}" or drop a value.
TEST(Table, PlaceholdersAreTheOnesTheCallersFill) {
  const std::map<QString, QSet<QString>> filled = {
      {"log_ok", {"id"}},
      {"log_fail", {"id"}},
      {"log_video_find", {"id"}},
      {"log_video_dl", {"id", "kind", "q"}},
      {"log_video_ok", {"id", "size"}},
      {"log_video_none", {"id"}},
      {"log_video_fail", {"id", "err"}},
      {"log_error", {"err"}},
      {"log_finished", {"ok", "skipped", "failed"}},
      {"sum_text", {"images", "videos", "size", "skipped", "failed"}},
      {"sum_log", {"images", "videos", "size"}},
      {"sum_fail_pins", {"failed", "skipped"}},
      {"tray_done", {"images", "videos", "size"}},
      {"upd_none", {"v"}},
      {"about_text", {"v"}},
      {"upd_new", {"new", "cur"}},
      {"upd_saved", {"path"}},
      {"upd_unsigned", {"path"}},
      {"rv_text", {"url"}},
      {"iss_file_missing", {"d"}},
      {"iss_file_modified", {"d"}},
      {"iss_file_extra", {"d"}},
      {"iss_manifest_version", {"d"}},
      {"iss_other_path", {"d"}},
      {"blocked_text", {"list"}},
      {"err_folder_relative", {"path"}},
      {"err_proxy_scheme", {"proxy"}},
      {"err_proxy_host", {"proxy"}},
      {"err_proxy_port", {"proxy"}},
      {"tour_step", {"n", "t"}},
      {"log_settings_kept", {"path"}},
      {"wiz_manual", {"folder"}},
      {"rm_manual", {"address"}},
      {"log_no_start", {"reason"}},
      {"no_start_text", {"reason"}},
      {"wiz_nostart", {"reason"}},
  };
  for (const QString& key : app::S_keys())
    for (const QString& lang : kLanguages) {
      const QString text = app::S(lang, key);
      const auto want = filled.count(key) ? filled.at(key) : QSet<QString>();
      EXPECT_EQ(placeholders(text), want) << lang.toStdString() << " " << key.toStdString();
      // No brace but in a placeholder, and no placeholder twice.
      QString rest = text;
      rest.remove(QRegularExpression(R"(\{\w+\})"));
      EXPECT_FALSE(rest.contains('{') || rest.contains('}')) << lang.toStdString() << " " << key.toStdString();
      EXPECT_EQ(text.count('{'), want.size()) << lang.toStdString() << " " << key.toStdString();
      // Filled, nothing of a placeholder is left.
      std::vector<std::pair<QString, QString>> values;
      for (const QString& name : want) values.emplace_back(name, "7");
      const QString done = app::fill(text, values);
      EXPECT_FALSE(done.contains('{') || done.contains('}')) << key.toStdString();
    }
}

TEST(Table, PersianUsesPersianLettersAndNoArabicForms) {
  for (const QString& key : app::S_keys()) {
    const QString fa = app::S("fa", key);
    for (const QChar arabic : {QChar(0x064A), QChar(0x0643), QChar(0x0649)})
      EXPECT_FALSE(fa.contains(arabic)) << key.toStdString() << " holds Arabic U+" << std::hex << int(arabic.unicode());
    EXPECT_FALSE(fa.contains(QString(QChar(0x200C)) + ' ') || fa.contains(QString(" ") + QChar(0x200C)))
        << key.toStdString() << ": a non-joiner beside a blank";
    // After a letter that never joins the next one a non-joiner changes nothing on screen; it
    // only makes the word differ from how Persian writes it (ویدیوها, دانلودشده).
    for (const QChar lone : QString::fromUtf8("اآأإدذرزژوؤ"))
      EXPECT_FALSE(fa.contains(QString(lone) + QChar(0x200C)))
          << key.toStdString() << ": a non-joiner after " << QString(lone).toStdString();
  }
  // The plural suffix and the continuous prefix are written apart with a non-joiner.
  for (const char* key : {"content_images", "ext_off", "mode_show", "update"}) {
    const QString fa = app::S("fa", key);
    EXPECT_TRUE(fa.contains(QChar(0x200C))) << key << ": " << fa.toStdString();
  }
  EXPECT_EQ(app::S("fa", "content_images"), QString::fromUtf8("فقط عکس\u200Cها"));
}

// Chrome shows its own controls in English whatever the program's language, so the Persian
// texts name them the same way.
TEST(Table, ChromeControlsKeepTheirEnglishNames) {
  const std::map<QString, QString> named = {
      {"wiz_dev", "Developer mode"}, {"wiz_load", "Load unpacked"}, {"wiz_enable", "Enable"},
      {"rm_guide", "Remove extension"}, {"wiz_off", "Olvenstra Boardlift — Helper"}};
  for (const auto& [key, label] : named)
    for (const QString& lang : kLanguages)  // the Persian holds a name together with no-break spaces
      EXPECT_TRUE(app::S(lang, key).replace(QChar(0x00A0), ' ').contains(label))
          << lang.toStdString() << " " << key.toStdString();
}

// Rich text holds only b, br, ol, li and a (with a single-quoted href), balanced, and renders to
// text without a tag left over.
TEST(Table, EveryRichTextParses) {
  const QRegularExpression tag(R"(<(/?)([a-z]+)([^>]*)>)");
  for (const QString& key : app::S_keys())
    for (const QString& lang : kLanguages) {
      const QString text = app::S(lang, key);
      const std::string where = lang.toStdString() + " " + key.toStdString();
      QStringList open;
      auto it = tag.globalMatch(text);
      while (it.hasNext()) {
        const auto m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2);
        ASSERT_TRUE(QStringList({"b", "br", "ol", "li", "a"}).contains(name)) << where << ": <" << name.toStdString();
        if (name == "a" && !closing)
          EXPECT_TRUE(QRegularExpression(R"(^ href='[^'<>]+'$)").match(m.captured(3)).hasMatch()) << where;
        else
          EXPECT_TRUE(m.captured(3).isEmpty()) << where;
        if (name == "br") continue;
        if (!closing) {
          open << name;
        } else {
          ASSERT_FALSE(open.isEmpty()) << where << ": </" << name.toStdString() << "> closes nothing";
          EXPECT_EQ(open.takeLast(), name) << where;
        }
      }
      EXPECT_TRUE(open.isEmpty()) << where << ": left open " << open.join(',').toStdString();
      QString stripped = text;
      stripped.remove(tag);
      EXPECT_FALSE(stripped.contains('<') || stripped.contains('>')) << where;
      QTextDocument doc;
      doc.setHtml(text);
      EXPECT_FALSE(doc.toPlainText().contains('<')) << where;
    }
}

TEST(Table, TextsOtherPartsRelyOn) {
  EXPECT_EQ(app::S("en", "lang"), QString::fromUtf8("فارسی"));
  EXPECT_EQ(app::S("fa", "lang"), "English");
  EXPECT_EQ(app::S("en", "title"), "Boardlift");
  EXPECT_EQ(app::S("fa", "title"), QString::fromUtf8("بوردلیفت"));
  EXPECT_EQ(app::S("en", "wiz_close"), "OK");
  EXPECT_EQ(app::S("en", "start"), "Start download");
  EXPECT_EQ(app::S("fa", "tray_title"), QString::fromUtf8("بوردلیفت — اولونسترا"));
  // The log's signs lead the line in both languages.
  for (const auto& [key, sign] : std::map<QString, QString>{
           {"log_ok", "✓ "}, {"log_fail", "✗ "}, {"log_video_find", "🎬 "}, {"ext_off", "⚠ "}, {"iss_other_path", "• "}})
    for (const QString& lang : kLanguages) EXPECT_TRUE(app::S(lang, key).startsWith(sign)) << key.toStdString();
  EXPECT_TRUE(app::S("en", "about_text").startsWith("<b>Olvenstra Boardlift</b><br>Version {v}<br><br>"));
  EXPECT_TRUE(app::S("en", "about_text").endsWith("Use it only for content you are allowed to download and respect Pinterest's terms."));
}

TEST(Lookup, MissingKeyShowsTheKeyItself) {
  for (const QString& lang : {QString("en"), QString("fa"), QString("de"), QString()}) {
    EXPECT_EQ(app::S(lang, "no_such_key"), "no_such_key");
    EXPECT_EQ(app::lookup_for(lang)("no_such_key"), "no_such_key");
  }
  EXPECT_EQ(app::S("de", "start"), "start");
}

TEST(Lookup, BoundLookupKeepsItsLanguage) {
  QString lang = "fa";
  const app::Translate tr = app::lookup_for(lang);
  lang = "en";
  EXPECT_EQ(tr("stop"), app::S("fa", "stop"));
  EXPECT_NE(tr("stop"), app::S("en", "stop"));
}

TEST(Lookup, FillReplacesEveryNamedPlaceholder) {
  EXPECT_EQ(app::fill("Finished: {ok} downloaded, {skipped} skipped, {failed} failed.",
                      {{"ok", "3"}, {"skipped", "1"}, {"failed", "0"}}),
            "Finished: 3 downloaded, 1 skipped, 0 failed.");
  // A value that looks like a placeholder is not filled again.
  EXPECT_EQ(app::fill("{a} {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} x");
}

// Every key that the program's sources look up exists in both languages, including the keys
// built from a prefix and a value.
TEST(Lookup, EveryKeyTheSourcesLookUpExists) {
  const QDir src(QStringLiteral(BOARDLIFT_SOURCE_DIR "/src"));
  ASSERT_TRUE(src.exists());
  const QRegularExpression call(
      R"re((?:\btr_|\btr|\btr_text|\b_log|\bS\([^,()]+,)\s*\(?\s*(?:QStringLiteral\(|QString\(|u)?"([a-z][a-z0-9_]*)")re");
  const QRegularExpression family(R"re("((?:log|wiz|rm|iss|err|sum|tray|quit|upd|rv|tour|help|blocked|choose)_[a-z0-9_]+)")re");
  std::set<std::string> looked_up;
  QDirIterator it(src.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith("i18n_table.cpp") || path.contains("/platform/")) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString code = QString::fromUtf8(f.readAll());
    for (const auto* re : {&call, &family}) {
      auto m = re->globalMatch(code);
      while (m.hasNext()) looked_up.insert(m.next().captured(1).toStdString());
    }
  }
  // Keys made from a prefix and a value.
  for (const char* code : {"folder_missing", "file_missing", "file_modified", "file_extra", "manifest_permissions",
                           "manifest_host_permissions", "manifest_scripts", "manifest_background",
                           "manifest_version", "other_path"})
    looked_up.insert(std::string("iss_") + code);
  for (const char* field : {"url", "folder", "content", "mode", "limit", "delay", "proxy", "browser"}) {
    looked_up.insert(std::string("help_") + field);
    looked_up.insert(std::string("help_") + field + "_t");
  }
  for (const char* v : {"images", "videos", "both"}) looked_up.insert(std::string("content_") + v);
  for (const char* v : {"system", "direct", "custom"}) looked_up.insert(std::string("proxy_") + v);
  for (int n = 1; n <= 12; ++n) {
    looked_up.insert("tour_" + std::to_string(n));
    looked_up.insert("tour_" + std::to_string(n) + "_t");
  }
  // Settings keys and other names that share a family's prefix.
  for (const char* not_a_key : {"tour_done", "tour_", "help_", "iss_"}) looked_up.erase(not_a_key);
  EXPECT_GT(looked_up.size(), 100u);
  for (const std::string& key : looked_up)
    for (const QString& lang : kLanguages)
      EXPECT_TRUE(app::S_has(lang, QString::fromStdString(key))) << lang.toStdString() << " lacks " << key;
}

// --- detect_language ---

struct Case {
  const char* name;
  app::LanguageSources src;
  const char* want;
};

app::LanguageSources english() {
  app::LanguageSources s;
  s.qt_locale_name = "en_US";
  s.qt_territory_iran = false;
  s.qt_ui_languages = QStringList{"en-US", "en"};
  s.c_locale = "en_US";
  s.zone_names = "Europe/Berlin CET";
  return s;
}

template <typename F>
app::LanguageSources english_with(F change) {
  app::LanguageSources s = english();
  change(s);
  return s;
}

TEST(DetectLanguage, EachSourceInTurn) {
  using S = app::LanguageSources;
  const Case cases[] = {
      {"english everywhere", english(), "en"},
      {"every source failed", S{}, "en"},
      {"qt locale fa_IR", english_with([](S& s) { s.qt_locale_name = "fa_IR"; }), "fa"},
      {"qt locale FA upper case", english_with([](S& s) { s.qt_locale_name = "FA_AF"; }), "fa"},
      {"territory Iran, English name", english_with([](S& s) { s.qt_territory_iran = true; }), "fa"},
      {"ui languages en-US then fa-IR", english_with([](S& s) { s.qt_ui_languages = QStringList{"en-US", "fa-IR"}; }), "fa"},
      {"ui language without territory", english_with([](S& s) { s.qt_ui_languages = QStringList{"fa"}; }), "fa"},
      {"c runtime Persian_Iran", english_with([](S& s) { s.c_locale = "Persian_Iran"; }), "fa"},
      {"c runtime fa_IR", english_with([](S& s) { s.c_locale = "fa_IR"; }), "fa"},
      {"c runtime empty", english_with([](S& s) { s.c_locale = ""; }), "en"},
      {"windows zone names", english_with([](S& s) { s.zone_names = "Iran Standard Time Iran Daylight Time Iran Standard Time"; }), "fa"},
      {"iana zone id", english_with([](S& s) { s.zone_names = "Asia/Tehran +0330"; }), "fa"},
      {"zone in capitals", english_with([](S& s) { s.zone_names = "ASIA/TEHRAN"; }), "fa"},
      {"substring test", english_with([](S& s) { s.zone_names = "Miranda Time"; }), "fa"},
      {"zone elsewhere", english_with([](S& s) { s.zone_names = "America/New_York EST"; }), "en"},
      {"only the zone survives", S{std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString("Asia/Tehran")}, "fa"},
      {"farsi-like but not fa", english_with([](S& s) { s.qt_locale_name = "af_ZA"; s.c_locale = "ar_SA"; }), "en"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::detect_language(c.src), c.want) << c.name;
}

// The sources as this system gives them: the C runtime's locale from the environment and the
// zone from TZ.
TEST(DetectLanguage, SourcesOfThisSystem) {
  const QByteArray old_all = qgetenv("LC_ALL"), old_tz = qgetenv("TZ");
  qputenv("LC_ALL", "fa_IR.UTF-8@latin");
  qputenv("TZ", "Asia/Tehran");
  const app::LanguageSources src = app::language_sources();
  ASSERT_TRUE(src.c_locale);
  EXPECT_EQ(*src.c_locale, "fa_IR");
  ASSERT_TRUE(src.zone_names);
  EXPECT_TRUE(src.zone_names->contains("Asia/Tehran")) << src.zone_names->toStdString();
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("TZ", "UTC");
  const app::LanguageSources plain = app::language_sources();
  EXPECT_EQ(plain.c_locale.value_or("?"), "C");
  EXPECT_FALSE(plain.zone_names.value_or("").toLower().contains("tehran"));
  for (const auto& [name, old] : {std::pair{"LC_ALL", old_all}, std::pair{"TZ", old_tz}}) {
    if (old.isNull())
      qunsetenv(name);
    else
      qputenv(name, old);
  }
  const QString now = app::detect_language();
  EXPECT_TRUE(now == "fa" || now == "en");
}

}  // namespace
