// Outside input through the real window: addresses from the update answer in the links of the
// message boxes, and settings files that cannot be read.
#include "window_fixture.h"

#include "app/i18n.h"
#include "app/meta.h"
#include "app/settings.h"
#include "app/update.h"
#include "dialogs/box.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <deque>

using namespace window_test;

namespace {

// Every scheme the desktop could be asked to open: what the window hands on is recorded instead.
class Opened : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kSchemes[] = {"http", "https", "file", "javascript", "data", "smb", "ftp", "mailto"};
  Opened() {
    for (const char* s : kSchemes) QDesktopServices::setUrlHandler(s, this, "open");
  }
  ~Opened() override {
    for (const char* s : kSchemes) QDesktopServices::unsetUrlHandler(s);
  }
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

// The address with every percent-encoding undone: the same address, however it was encoded.
QString decoded(const QUrl& url) { return QUrl::fromPercentEncoding(url.toEncoded()); }

// The number of links in a rich text, as Qt's own reader of it finds them.
int link_count(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  int n = 0;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) ++n;
  return n;
}

// Follows every link of each message box as a user does without a mouse (Tab to the link, Enter),
// then answers the box with the next index of its queue (-1 or an empty queue close it).
class LinkFollower : public QObject {
 public:
  explicit LinkFollower(std::deque<int> answers = {}) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start(5);
  }
  int boxes = 0;
  int links = 0;

 private:
  void tick() {
    auto* box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++boxes;
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("body"))) {
      const int n = link_count(body->text());
      for (int i = 0; i < n; ++i) {
        QTest::keyClick(body, Qt::Key_Tab);
        QTest::keyClick(body, Qt::Key_Return);
      }
      links += n;
    }
    const int answer = answers_.empty() ? -1 : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    if (answer >= 0)
      box->_pick(answer);
    else
      box->reject();
  }
  std::deque<int> answers_;
  QTimer timer_;
};

// The addresses an update answer may carry, hostile and not. The link of the review prompt always
// opens the stored web address or the product page; the update offer opens a web address or the
// product page; nothing else ever reaches the desktop.
TEST(WindowLinks, AddressesFromTheUpdateAnswerOpenOnlyAsWebAddresses) {
  World world;
  const QString product = QString::fromUtf8(app::meta::PRODUCT_URL);
  struct Case {
    const char* name;
    QString address;
    bool web;  // stored and opened as it is
  };
  const Case cases[] = {
      {"a plain page", "https://x.example/boardlift/", true},
      {"single quotes closing the attribute",
       "https://olvenstra.com/'href='file:///C:/Windows/System32/calc.exe", true},
      {"a share by single quotes", "https://olvenstra.com/'href='file://host/share/x.exe", true},
      {"double quotes closing the attribute", "https://x.example/\"href=\"file:///C:/x.exe", false},
      {"markup", "https://x.example/'><a href='file:///C:/x.exe'>x</a>", false},
      {"markup without blanks", "https://x.example/'><img/src='file:///C:/x.exe'>", false},
      {"markup with double quotes", "https://x.example/\"><a href=\"file:///etc/passwd\">x</a>", false},
      {"a query with single quotes and ampersands", "https://x.example/p?a='1'&amp;b=2&c='3'#'x'", true},
      {"percent-encoded quotes", "https://x.example/%27href=%27file:///C:/x.exe%22", true},
      {"blanks around it", "  https://x.example/p  ", true},
      {"a line break inside", "https://x.example/a\nfile:///C:/x.exe", false},
      {"a space inside", "https://x.example/a b'href='file:///C:/x.exe", false},
      {"upper-case scheme", "HTTPS://X.EXAMPLE/P", true},
      {"javascript", "javascript:alert(1)", false},
      {"file", "file:///C:/Windows/System32/calc.exe", false},
      {"a share", "file://host/share/x.exe", false},
      {"UNC", "\\\\host\\share\\x.exe", false},
      {"data", "data:text/html,<script>alert(1)</script>", false},
      {"no host", "https:///x", false},
      {"another scheme", "smb://host/share/x.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.settings({{"lang", "en"}, {"runs", 2}});
    auto w = make_window();
    Opened opened;
    // A web address of a file would be downloaded; its page form ("#page") is opened instead.
    const QString address = c.web && app::is_update_file(c.address) ? c.address + "#page" : c.address;
    const QUrl stored = QUrl(address.trimmed(), QUrl::StrictMode);
    const QUrl expected = c.web ? stored : QUrl(product);

    // The offer of a newer version whose addresses are these: "Update" opens the page.
    {
      LinkFollower follow({1});
      w->_update_result(QVariantMap{{"version", "9"}, {"post_url", address}, {"download_url", address}});
      EXPECT_EQ(follow.boxes, 1);
      EXPECT_EQ(follow.links, 0);
    }
    EXPECT_EQ(world.saved().value("post_url", ""), c.web ? address.toStdString() : "");
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(decoded(opened.urls[0]).toStdString(), decoded(expected).toStdString());

    // The review prompt's link, followed.
    opened.urls.clear();
    {
      LinkFollower follow({0});
      w->maybe_review();
      EXPECT_EQ(follow.boxes, 1);
      EXPECT_EQ(follow.links, 1);
    }
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(decoded(opened.urls[0]).toStdString(), decoded(expected).toStdString());
  }
}

// A review link stored in the settings file by hand goes the same way.
TEST(WindowLinks, AStoredReviewLinkOpensOnlyAsAWebAddress) {
  World world;
  const QString product = QString::fromUtf8(app::meta::PRODUCT_URL);
  const std::pair<const char*, QString> cases[] = {
      {"https://x.example/'href='file:///C:/x.exe", "https://x.example/'href='file:///C:/x.exe"},
      {"file:///C:/x.exe", product},
      {"javascript:alert(1)", product},
      {"", product},
  };
  for (const auto& [post, want] : cases) {
    SCOPED_TRACE(post);
    world.settings({{"lang", "en"}, {"runs", 2}, {"post_url", post}});
    auto w = make_window();
    Opened opened;
    LinkFollower follow({0});
    w->maybe_review();
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(decoded(opened.urls[0]).toStdString(), decoded(QUrl(want)).toStdString());
  }
}

TEST(WindowLinks, TheAboutBoxLinksTheSite) {
  World world;
  world.settings({{"lang", "en"}});
  auto w = make_window();
  Opened opened;
  LinkFollower follow;
  w->about();
  EXPECT_EQ(follow.links, 1);
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0], QUrl(QString::fromUtf8(app::SITE)));
}

// ---------------------------------------------------------------- settings files

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A settings file that cannot be read starts the window afresh; a copy of it is kept beside it
// before the first save replaces it, and the log says where. A leading byte-order mark is read.
TEST(WindowSettings, AFileThatCannotBeReadIsKeptAndNeverEndsTheProgram) {
  const std::string form = R"("url": "https://www.pinterest.com/someone/board/", "folder": "/tmp/b", "tour_done": true)";
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
  };
  const Case cases[] = {
      {"nested 100,000 levels", "{\"lang\": \"en\", " + form + ", \"notes\": " + nested(100000) + "}", false},
      {"nested 10,000 levels in the profile", "{\"lang\": \"en\", " + form + ", \"profile\": {\"x\": " + nested(10000) + "}}",
       false},
      {"a Latin-1 byte in the folder", "{\"lang\": \"en\", \"url\": \"https://www.pinterest.com/someone/board/\", "
                                       "\"folder\": \"/tmp/caf\xE9\", \"tour_done\": true}",
       false},
      {"a byte-order mark", "\xEF\xBB\xBF{\"lang\": \"en\", " + form + "}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    const fs::path copy = fs::path(app::SETTINGS).parent_path() / "settings.unreadable.json";
    fs::remove(copy);
    testsupport::write_file(app::SETTINGS, c.bytes);
    LinkFollower answers;  // the language question of a fresh start, if any, is closed
    auto w = make_window();
    if (c.readable) {
      EXPECT_EQ(w->e_url->text(), "https://www.pinterest.com/someone/board/");
      EXPECT_EQ(w->e_folder->text(), "/tmp/b");
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_FALSE(w->logbox->toPlainText().contains(QString::fromStdString(copy.string())));
    } else {
      EXPECT_EQ(w->e_url->text(), "");
      EXPECT_TRUE(fs::exists(copy));
      EXPECT_EQ(testsupport::read_file(copy), c.bytes);
      EXPECT_TRUE(w->logbox->toPlainText().contains(
          app::fill(app::S(w->lang, "log_settings_kept"), {{"path", QString::fromStdString(copy.string())}})));
    }
    // The first save (Start saves the form first) and the close neither crash nor lose the copy.
    w->save_form();
    w.reset();
    const json saved = world.saved();
    EXPECT_TRUE(saved.is_object() && !saved.empty());
    if (c.readable) {
      EXPECT_EQ(saved.value("folder", ""), "/tmp/b");
    } else {
      EXPECT_EQ(testsupport::read_file(copy), c.bytes);
    }
    fs::remove(copy);
  }
}

}  // namespace

#include "test_window_input.moc"
