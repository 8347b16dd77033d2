// The Persian texts as a Persian user meets them: Chrome's controls named as a Persian Chrome
// shows them, outside text (paths, errors, addresses) laid out in its own direction inside a
// right-to-left line, and the words the window's own labels use.
#include "app/i18n.h"
#include "app/window.h"
#include "dialogs/box.h"
#include "spotlight/card.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace {

const QChar kLri(0x2066), kRli(0x2067), kFsi(0x2068), kPdi(0x2069), kLrm(0x200E), kNbsp(0x00A0);

// The strings of one of Chromium's locale packs (format 5): resource id to UTF-8 text.
std::optional<std::map<int, QString>> read_pak(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray d = f.readAll();
  auto u16 = [&](qsizetype at) { return quint16(quint8(d[at]) | quint8(d[at + 1]) << 8); };
  auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
  if (d.size() < 12 || u32(0) != 5) return std::nullopt;
  const int count = u16(8), aliases = u16(10);
  if (d.size() < 12 + 6 * (count + 1) + 4 * aliases) return std::nullopt;
  std::map<int, QString> out;
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) {
    const qsizetype at = 12 + 6 * i;
    const quint32 from = u32(at + 2), to = u32(at + 8);
    if (to < from || to > quint32(d.size())) return std::nullopt;
    ids.push_back(u16(at));
    out[u16(at)] = QString::fromUtf8(d.mid(from, to - from));
  }
  const qsizetype base = 12 + 6 * (count + 1);
  for (int j = 0; j < aliases; ++j) {
    const int index = u16(base + 4 * j + 2);
    if (index < count) out[u16(base + 4 * j)] = out[ids[index]];
  }
  return out;
}

// The translations of a GNU gettext catalogue (.mo, either byte order): original to translated.
std::optional<std::map<QByteArray, QString>> read_mo(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray d = f.readAll();
  if (d.size() < 28) return std::nullopt;
  const bool little = quint8(d[0]) == 0xde;
  auto u32 = [&](qsizetype at) {
    const quint32 b0 = quint8(d[at]), b1 = quint8(d[at + 1]), b2 = quint8(d[at + 2]), b3 = quint8(d[at + 3]);
    return little ? b0 | b1 << 8 | b2 << 16 | b3 << 24 : b3 | b2 << 8 | b1 << 16 | b0 << 24;
  };
  if (u32(0) != 0x950412de) return std::nullopt;
  const quint32 count = u32(8), originals = u32(12), translations = u32(16);
  if (originals + 8ull * count > quint64(d.size()) || translations + 8ull * count > quint64(d.size()))
    return std::nullopt;
  std::map<QByteArray, QString> out;
  for (quint32 i = 0; i < count; ++i) {
    const quint32 olen = u32(originals + 8 * i), ooff = u32(originals + 8 * i + 4);
    const quint32 tlen = u32(translations + 8 * i), toff = u32(translations + 8 * i + 4);
    if (quint64(ooff) + olen > quint64(d.size()) || quint64(toff) + tlen > quint64(d.size())) return std::nullopt;
    out[d.mid(ooff, olen)] = QString::fromUtf8(d.mid(toff, tlen));
  }
  return out;
}

void load_vazir() {
  namespace fs = std::filesystem;
  for (const fs::path& dir : {fs::path(BOARDLIFT_SOURCE_DIR) / "fonts", fs::path(BOARDLIFT_SOURCE_DIR) / "build/bin/fonts"})
    if (fs::exists(dir / "Vazir.ttf")) {
      QFontDatabase::addApplicationFont(QString::fromStdString((dir / "Vazir.ttf").string()));
      return;
    }
}

// The x of each character of text laid out as one line in the given paragraph direction.
struct Line {
  QString text;
  std::unique_ptr<QTextLayout> layout;
  QTextLine line;

  Line(const QString& t, Qt::LayoutDirection dir) : text(t), layout(std::make_unique<QTextLayout>(t)) {
    load_vazir();
    layout->setFont(QFont(QStringLiteral("Vazir"), 12));
    QTextOption option;
    option.setTextDirection(dir);
    layout->setTextOption(option);
    layout->beginLayout();
    line = layout->createLine();
    line.setLineWidth(100000);
    layout->endLayout();
  }
  // The left edge of the character at pos, on screen.
  qreal left_of(qsizetype pos) const {
    const QList<QGlyphRun> runs = layout->glyphRuns(int(pos), 1);
    EXPECT_FALSE(runs.isEmpty()) << pos;
    qreal left = 1e9;
    for (const QGlyphRun& r : runs) left = std::min(left, r.boundingRect().left());
    return left;
  }
  qreal left_of(const QString& part) const {
    const qsizetype at = text.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString();
    return left_of(at);
  }
};

}  // namespace

// Chrome in Persian names its controls in Persian: each card gives the English name and, in
// parentheses, the very words of Chromium's own Persian strings.
TEST(PersianTexts, ChromeControlsAsAPersianChromeNamesThem) {
  const auto en = read_pak(QStringLiteral("/usr/lib/chromium/locales/en-US.pak"));
  const auto fa = read_pak(QStringLiteral("/usr/lib/chromium/locales/fa.pak"));
  if (!en || !fa) GTEST_SKIP() << "Chromium's locale packs (package chromium-l10n) are not installed";
  auto persian_of = [&](const QString& english) {
    for (const auto& [id, text] : *en)
      if (text == english && fa->count(id)) return fa->at(id);
    return QString();
  };
  const std::map<QString, QStringList> named = {{"wiz_dev", {"Developer mode"}},
                                                {"wiz_load", {"Load unpacked"}},
                                                {"wiz_enable", {"Enable"}},
                                                {"rm_guide", {"Remove extension", "Remove"}}};
  for (const auto& [key, labels] : named)
    for (const QString& label : labels) {
      const QString persian = persian_of(label);
      ASSERT_FALSE(persian.isEmpty()) << label.toStdString();
      const QString text = app::S("fa", key);
      EXPECT_TRUE(text.contains("<b>" + label + "</b> (<b>" + persian + "</b>)"))
          << key.toStdString() << " should name " << label.toStdString() << " also as " << persian.toStdString();
    }
  // The helper's switch is grey while it is off: the card tells what it looks like once on.
  const QString on = persian_of("On");
  ASSERT_FALSE(on.isEmpty());
  EXPECT_TRUE(app::S("fa", "wiz_off").contains(on + QString::fromUtf8(" (آبی)")));
  EXPECT_FALSE(app::S("fa", "wiz_off").contains(QString::fromUtf8("آبی\u200Cاش")));
}

// The card that leaves the folder dialog to the user names its accept button as the system
// shows it: GTK's file chooser (Chrome's on Linux) "Open", in Persian the very words of GTK's own
// Persian catalogue; Windows' folder picker "Select Folder", «انتخاب پوشه» in Persian.
TEST(PersianTexts, TheFolderDialogsAcceptButtonAsEachSystemNamesIt) {
  EXPECT_TRUE(app::S("en", "wiz_fill_manual").contains("press <b>Select Folder</b>."));
  EXPECT_TRUE(app::S("fa", "wiz_fill_manual").contains(QString::fromUtf8("<b>Select Folder</b> (<b>انتخاب پوشه</b>)")));
  EXPECT_TRUE(app::S("en", "wiz_fill_manual_gtk").contains("press <b>Open</b>."));
  const auto gtk = read_mo(QStringLiteral("/usr/share/locale/fa/LC_MESSAGES/gtk30.mo"));
  if (!gtk) GTEST_SKIP() << "GTK's Persian catalogue is not installed";
  ASSERT_TRUE(gtk->count("_Open"));
  const QString open = QString(gtk->at("_Open")).remove('_');  // without its mnemonic mark
  EXPECT_EQ(open, QString::fromUtf8("گشودن"));
  EXPECT_TRUE(app::S("fa", "wiz_fill_manual_gtk").contains("<b>Open</b> (<b>" + open + "</b>)"));
  // Otherwise the two say the same.
  EXPECT_EQ(QString(app::S("en", "wiz_fill_manual_gtk")).replace("Open", "Select Folder"), app::S("en", "wiz_fill_manual"));
}

// Outside text (a path, an error, a file name, an address) sits in a left-to-right isolate in
// every Persian text, so neither its own pieces nor the punctuation after it change places.
TEST(PersianTexts, OutsideTextIsIsolated) {
  for (const char* key : {"log_error", "log_video_fail", "iss_file_missing", "iss_file_modified", "iss_file_extra",
                          "iss_manifest_version", "iss_other_path", "upd_saved", "upd_unsigned", "err_folder_relative",
                          "err_proxy_scheme", "err_proxy_host", "err_proxy_port", "log_settings_kept"}) {
    const QString text = app::S("fa", key);
    auto it = QRegularExpression(R"(\{(err|path|d|proxy)\})").globalMatch(text);
    ASSERT_TRUE(it.hasNext()) << key;
    while (it.hasNext()) {
      const auto m = it.next();
      EXPECT_TRUE(m.capturedStart() > 0 && text.at(m.capturedStart() - 1) == kLri) << key;
      EXPECT_TRUE(m.capturedEnd() < text.size() && text.at(m.capturedEnd()) == kPdi) << key;
    }
  }
  // The addresses of the help and examples too; no direction mark pair is left to guard them.
  for (const char* key : {"err_proxy", "help_url", "help_proxy", "proxy_ph", "about_text"}) {
    const QString text = app::S("fa", key);
    EXPECT_TRUE(text.contains(kLri) && text.count(kLri) == text.count(kPdi)) << key;
    EXPECT_FALSE(text.contains(kLrm)) << key;
  }

  // Laid out right to left: a path with Persian folder names reads from its drive on the left to
  // its file on the right, and an English error keeps its full stop at its own end.
  const QString path = QString::fromUtf8("D:\\عکس\u200Cها\\پینترست\\Setup-1.4.0.exe");
  const Line saved(app::fill(app::S("fa", "upd_saved"), {{"path", path}}).replace("<br>", " "), Qt::RightToLeft);
  EXPECT_LT(saved.left_of(QStringLiteral("D:")), saved.left_of(QStringLiteral("Setup")));
  EXPECT_LT(saved.left_of(QString::fromUtf8("پینترست")), saved.left_of(QStringLiteral("Setup")));

  const QString err = QStringLiteral("Could not resolve host.");
  const Line error(app::fill(app::S("fa", "log_error"), {{"err", err}}), Qt::RightToLeft);
  const qsizetype stop = error.text.indexOf(err) + err.size() - 1;
  EXPECT_GT(error.left_of(stop), error.left_of(QStringLiteral("host"))) << "the full stop went to the far left";
  EXPECT_LT(error.left_of(QStringLiteral("Could")), error.left_of(QString::fromUtf8("خطا")));
}

// The words of the review: the window's own labels are quoted as they are, one term for one thing.
TEST(PersianTexts, TermsAsTheWindowShowsThem) {
  const QString fa_images = app::S("fa", "content_images").mid(4);  // "عکس‌ها" of "فقط عکس‌ها"
  EXPECT_TRUE(app::S("fa", "limit_label").contains(fa_images));
  // The tour names the two boxes by their captions' own words, in bold.
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fa")})
    for (const char* caption : {"limit_label", "delay_label"}) {
      const QString words = app::S(lang, caption).section(QStringLiteral(" ("), 0, 0);
      EXPECT_TRUE(app::S(lang, "tour_6").contains("<b>" + words + "</b>")) << lang.toStdString() << " " << caption;
    }
  // The status line quotes the reinstall button as it reads.
  EXPECT_TRUE(app::S("fa", "ext_off").contains(QString::fromUtf8("«") + app::S("fa", "reinstall_btn") + QString::fromUtf8("»")));
  EXPECT_TRUE(app::S("fa", "ext_off").contains(QString::fromUtf8("غیرفعال کرده است")));
  // A missing file is missing, not an empty folder.
  EXPECT_TRUE(app::S("fa", "iss_file_missing").contains(QString::fromUtf8("فایلی از پوشهٔ افزونهٔ کمکی گم شده است")));
  // Every step of the tour is a «مرحله».
  EXPECT_TRUE(app::S("fa", "tour_step").contains(QString::fromUtf8("مرحله")));
  EXPECT_TRUE(app::S("fa", "tour_1").contains(QString::fromUtf8("مرحلهٔ")));
  const std::map<const char*, const char*> reviewed = {
      {"about", "دربارهٔ برنامه"},
      {"upd_none", "از آخرین نسخه استفاده می\u200Cکنید (\u2066{v}\u2069)."},
      {"tour_6_t", "محدودیت و مکث"},
  };
  for (const auto& [key, want] : reviewed) EXPECT_EQ(app::S("fa", key), QString::fromUtf8(want)) << key;
  EXPECT_TRUE(app::S("fa", "help_url").contains(QString::fromUtf8("دامنه\u200Cهای کشوری")));
  EXPECT_TRUE(app::S("fa", "log_stopping").contains(QString::fromUtf8("دانلودهای نیمه\u200Cکاره")));
  // A video's size in the log is written as the summary writes sizes: the number, a blank and
  // "MB", held together left to right.
  EXPECT_TRUE(app::S("fa", "log_video_ok").contains(QString(kLri) + "{size} MB" + kPdi));
}

namespace {

// The document a label lays its rich text out in, laid out.
QTextDocument* laid_out(QLabel* label) {
  (void)label->sizeHint();
  QTextDocument* doc = label->findChild<QTextDocument*>();
  if (doc) (void)doc->documentLayout()->documentSize();
  return doc;
}

// The text's placeholders filled with words of the other script than the language's, each a
// little different, so that a value's first letter is the text's first letter where the text
// opens with it.
QString filled_against(const QString& lang, const QString& text) {
  const QString word = lang == QLatin1String("fa") ? QStringLiteral("folder/Pictures") : QString::fromUtf8("پوشه/عکس\u200Cها");
  std::vector<std::pair<QString, QString>> values;
  auto it = QRegularExpression(R"(\{(\w+)\})").globalMatch(text);
  while (it.hasNext()) values.emplace_back(it.next().captured(1), word);
  return app::fill(text, values);
}

// Whether the text's first strong letter, tags left aside, is one a placeholder brings in.
bool opens_with_placeholder(const QString& text) {
  QString plain = text;
  plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  for (const QChar c : plain) {
    if (c == '{') return true;
    const auto d = c.direction();
    if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) return false;
  }
  return false;
}

}  // namespace

// A box or a card in Persian runs right to left, and one in English left to right, whatever its
// text begins with: Qt takes a paragraph's direction from its first strong letter and an isolate
// does not hide the letters inside it, so a Persian text that opens with a path («⁦{path}⁩ …»)
// would otherwise be laid out left to right, its full stop on the far right.
TEST(PersianTexts, BoxesAndCardsKeepTheLanguagesDirection) {
  int opening = 0;
  for (const QString& lang : {QStringLiteral("fa"), QStringLiteral("en")}) {
    const bool rtl = lang == QLatin1String("fa");
    const Qt::LayoutDirection want = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    spotlight::Card card(rtl);
    for (const QString& key : app::S_keys()) {
      const QString raw = app::S(lang, key);
      if (!opens_with_placeholder(raw)) continue;
      ++opening;
      const QString text = filled_against(lang, raw);
      dialogs::Box box(nullptr, QStringLiteral("Title"), text, {{QStringLiteral("OK"), true}}, QStringLiteral("warn"), rtl);
      card.set_content(QStringLiteral("Title"), text, {});
      for (QLabel* body : {box.findChild<QLabel*>(QStringLiteral("body")), card.body}) {
        QTextDocument* doc = laid_out(body);
        ASSERT_TRUE(doc) << key.toStdString();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
          EXPECT_EQ(b.textDirection(), want) << lang.toStdString() << " " << key.toStdString() << ": "
                                             << b.text().toStdString();
      }
    }
  }
  EXPECT_GE(opening, 2) << "no text of the table opens with a placeholder any more";

  // On screen: the refused relative folder stands at the right end of the Persian sentence, the
  // sentence's words to its left.
  const QString path = QStringLiteral("Pictures/boards");
  const QString text = app::fill(app::S("fa", "err_folder_relative"), {{"path", path}});
  dialogs::Box box(nullptr, QStringLiteral("Title"), text, {{QStringLiteral("OK"), true}}, QStringLiteral("warn"), true);
  QTextDocument* doc = laid_out(box.findChild<QLabel*>(QStringLiteral("body")));
  ASSERT_TRUE(doc);
  const QTextBlock block = doc->begin();
  const QString plain = block.text();
  auto left = [&](const QString& part) {
    const qsizetype at = plain.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString();
    qreal x = 1e9;
    for (const QGlyphRun& r : block.layout()->glyphRuns(int(at), 1)) x = std::min(x, r.boundingRect().left());
    return x;
  };
  EXPECT_GT(left(path), left(QString::fromUtf8("مسیر"))) << "the folder is not where the sentence starts";
}

// Every value put into a Persian text stands in an isolate (left to right, or of the value's own
// direction), so that neither its own pieces nor the words and marks around it change places,
// whatever script it is in; a placeholder inside a tag (a link's address) is never shown.
// Direction marks are not enough: a folder under a Persian user name came out scrambled.
TEST(PersianTexts, EveryPlaceholderStandsInAnIsolate) {
  for (const QString& key : app::S_keys()) {
    const QString text = app::S("fa", key);
    std::vector<QChar> open;
    bool in_tag = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text.at(i);
      if (c == '<') {
        in_tag = true;
      } else if (c == '>') {
        in_tag = false;
      } else if (c == kLri || c == kRli || c == kFsi) {
        open.push_back(c);
      } else if (c == kPdi) {
        EXPECT_FALSE(open.empty()) << key.toStdString() << ": a lone end of isolate";
        if (!open.empty()) open.pop_back();
      } else if (c == '{' && !in_tag) {
        EXPECT_TRUE(!open.empty() && open.back() != kRli)
            << key.toStdString() << ": " << text.mid(i, text.indexOf('}', i) - i + 1).toStdString() << " stands bare";
      }
    }
    EXPECT_TRUE(open.empty()) << key.toStdString() << ": an isolate left open";
    EXPECT_FALSE(text.contains(kLrm)) << key.toStdString() << ": a direction mark where an isolate belongs";
  }
}

// The helper's name as Chrome lists it stays whole on one line and in its own order, at every
// width a text may be wrapped to.
TEST(PersianTexts, TheHelpersNameStaysWhole) {
  load_vazir();
  const QStringList words = {"Olvenstra", "Boardlift", QString::fromUtf8("—"), "Helper"};
  for (const char* key : {"wiz_off", "rm_manual"}) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Vazir"), 12));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(app::fill(app::S("fa", key), {{"address", "chrome://extensions/?id=abc"}}));
    const QTextBlock block = doc.find(QStringLiteral("Olvenstra")).block();
    ASSERT_TRUE(block.isValid()) << key;
    const QString plain = block.text();
    std::vector<int> at;
    for (const QString& w : words) at.push_back(int(plain.indexOf(w, at.empty() ? 0 : at.back())));
    ASSERT_TRUE(at.front() >= 0 && at.back() > at.front()) << key;
    for (int width = 120; width <= 640; width += 4) {
      doc.setTextWidth(width);
      (void)doc.documentLayout()->documentSize();
      QTextLayout* layout = block.layout();
      const int line = layout->lineForTextPosition(at.front()).lineNumber();
      EXPECT_EQ(layout->lineForTextPosition(at.back() + 5).lineNumber(), line) << key << " broken at width " << width;
      std::vector<qreal> x;
      for (int pos : at) {
        qreal left = 1e9;
        for (const QGlyphRun& r : layout->glyphRuns(pos, 1)) left = std::min(left, r.boundingRect().left());
        x.push_back(left);
      }
      EXPECT_TRUE(std::is_sorted(x.begin(), x.end())) << key << ": the name's words out of order at width " << width;
    }
  }
}

// A size that ends a Persian line is its left end: no full stop stands against its figures, where
// it would read as part of the number (".48.3 MB").
TEST(PersianTexts, NothingStandsAgainstASizeAtTheEnd) {
  const QString size = app::Window::human_size(48.3 * 1024 * 1024);
  int ending = 0;
  for (const QString& key : app::S_keys()) {
    const QString text = app::S("fa", key);
    if (!QRegularExpression(QStringLiteral("\\{size\\}[\u2069 MB]*[.!?]?$")).match(text).hasMatch()) continue;
    ++ending;
    const Line line(app::fill(text, {{"images", "3"}, {"videos", "2"}, {"size", size}}), Qt::RightToLeft);
    qreal leftmost = 1e9;
    for (const QGlyphRun& r : line.layout->glyphRuns()) leftmost = std::min(leftmost, r.boundingRect().left());
    EXPECT_DOUBLE_EQ(line.left_of(QStringLiteral("48.3")), leftmost) << key.toStdString() << ": something stands left of the size";
  }
  EXPECT_GE(ending, 2);
}
