// The message box: its answers, its layout in both directions, its size and placement, dragging
// and the colours that tell the kinds apart.
#include "dialogs/box.h"
#include "dialogs/kinds.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <functional>

using dialogs::ask;
using dialogs::Box;
using dialogs::DialogButton;

namespace {

// Runs `act` on the box once it is the active modal widget, while `ask` waits.
void when_open(std::function<void(Box*)> act) {
  auto* poll = new QTimer();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(box);
  });
  poll->start();
}

QList<QPushButton*> buttons_of(Box* box) {
  QList<QPushButton*> out = box->findChildren<QPushButton*>();
  // in list order: the box creates them in that order
  return out;
}

QLabel* label_named(Box* box, const QString& name) {
  return box->findChild<QLabel*>(name);
}

const std::vector<DialogButton> kTwo = {{"Cancel", false}, {"Go", true}};

struct AnswerCase {
  const char* name;
  std::vector<DialogButton> buttons;
  std::function<void(Box*)> act;
  int expected;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }


class AskAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskAnswers, ReturnsWhatTheUserChose) {
  const AnswerCase& c = GetParam();
  when_open(c.act);
  EXPECT_EQ(ask(nullptr, "Title", "Body <b>text</b>", c.buttons, "ask"), c.expected);
}

void click(Box* b, int i) { QTest::mouseClick(buttons_of(b).at(i), Qt::LeftButton); }
void key(Box* b, Qt::Key k) { QTest::keyClick(b, k); }

INSTANTIATE_TEST_SUITE_P(
    Box, AskAnswers,
    ::testing::Values(
        AnswerCase{"click_second", kTwo, [](Box* b) { click(b, 1); }, 1},
        AnswerCase{"click_first", kTwo, [](Box* b) { click(b, 0); }, 0},
        AnswerCase{"enter_presses_primary", kTwo, [](Box* b) { key(b, Qt::Key_Enter); }, 1},
        AnswerCase{"return_presses_primary", kTwo, [](Box* b) { key(b, Qt::Key_Return); }, 1},
        AnswerCase{"primary_first_enter", {{"Yes", true}, {"No", false}},
                   [](Box* b) { key(b, Qt::Key_Return); }, 0},
        AnswerCase{"escape", kTwo, [](Box* b) { key(b, Qt::Key_Escape); }, -1},
        AnswerCase{"window_system_close", kTwo, [](Box* b) { b->close(); }, -1},
        AnswerCase{"empty_list_escape", {}, [](Box* b) { key(b, Qt::Key_Escape); }, -1},
        AnswerCase{"space_on_focused_button", kTwo,
                   [](Box* b) {
                     buttons_of(b).at(0)->setFocus();
                     QTest::keyClick(buttons_of(b).at(0), Qt::Key_Space);
                   },
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Box, EmptyButtonListHasNoButtons) {
  Box box(nullptr, "T", "B", {});
  EXPECT_TRUE(buttons_of(&box).isEmpty());
}

TEST(Box, ParentDestroyedWhileOpenGivesMinusOne) {
  auto* parent = new QWidget();
  parent->setGeometry(100, 100, 600, 400);
  parent->show();
  when_open([parent](Box*) { parent->deleteLater(); });
  EXPECT_EQ(ask(parent, "T", "B", kTwo), -1);
}

// Records what the box hands to the desktop's opener instead of opening it.
class Opened : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kSchemes[] = {"http", "https", "file", "javascript", "data", "smb", "ftp"};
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

// A followed link (Tab to it, Enter) opens in the browser when it is a web address, and nothing
// else ever reaches the desktop; the box stays open and unanswered either way.
TEST(Box, LinkInBodyOpensWebAddressesOnlyAndLeavesBoxOpen) {
  struct Case {
    const char* href;
    const char* opened;  // "" nothing
  } cases[] = {
      {"https://127.0.0.1/x", "https://127.0.0.1/x"},
      {"HTTP://Example.org/a?b=1&amp;c=2", "http://example.org/a?b=1&c=2"},
      {"file:///C:/Windows/System32/calc.exe", ""},
      {"file://host/share/x.exe", ""},
      {"\\\\host\\share\\x.exe", ""},
      {"javascript:alert(1)", ""},
      {"data:text/html,x", ""},
      {"smb://host/share/x.exe", ""},
      {"calc.exe", ""},
      {"https:///no-host", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    Opened opened;
    Box box(nullptr, "T", QString("See <a href=\"%1\">here</a>").arg(c.href), kTwo);
    QLabel* body = label_named(&box, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->openExternalLinks());
    EXPECT_EQ(body->textFormat(), Qt::RichText);
    EXPECT_EQ(body->textInteractionFlags(), Qt::TextBrowserInteraction);
    box.show();
    QTest::keyClick(body, Qt::Key_Tab);
    QTest::keyClick(body, Qt::Key_Return);
    QStringList got;
    for (const QUrl& u : opened.urls) got << u.toString();
    EXPECT_EQ(got, std::string(c.opened).empty() ? QStringList() : QStringList{c.opened});
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.result_index, -1);
  }
}

// Badge and title, and the buttons, in both directions.
class BoxDirection : public ::testing::TestWithParam<bool> {};

TEST_P(BoxDirection, MirrorsBadgeAndButtons) {
  const bool rtl = GetParam();
  Box box(nullptr, "Title", "Body", {{"One", false}, {"Two", false}, {"Three", true}}, "info", rtl);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QLabel* badge = label_named(&box, "badge");
  QLabel* title = label_named(&box, "title");
  ASSERT_TRUE(badge && title);
  const auto gx = [](QWidget* w) { return w->mapToGlobal(QPoint(0, 0)).x(); };
  auto bs = buttons_of(&box);
  ASSERT_EQ(bs.size(), 3);
  QWidget* card = box.findChild<QWidget*>("card");
  const int card_left = gx(card), card_right = gx(card) + card->width();
  if (!rtl) {
    EXPECT_LT(gx(badge), gx(title));
    EXPECT_LT(gx(bs[0]), gx(bs[1]));
    EXPECT_LT(gx(bs[1]), gx(bs[2]));
    // the row's stretch comes first: the buttons sit at the right edge
    EXPECT_EQ(card_right - (gx(bs[2]) + bs[2]->width()), 28);
  } else {
    EXPECT_GT(gx(badge), gx(title));
    EXPECT_GT(gx(bs[0]), gx(bs[1]));
    EXPECT_GT(gx(bs[1]), gx(bs[2]));
    EXPECT_EQ(gx(bs[2]) - card_left, 28);
  }
  box.close();
}

INSTANTIATE_TEST_SUITE_P(Box, BoxDirection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "rtl" : "ltr"; });

TEST(Box, KeepsItsOwnDirectionUnderAMirroredParent) {
  QWidget parent;
  parent.setLayoutDirection(Qt::RightToLeft);
  Box box(&parent, "T", "B", kTwo, "info", false);
  EXPECT_EQ(box.layoutDirection(), Qt::LeftToRight);
}

TEST(Box, CentredOnTheParentsFrame) {
  QWidget parent;
  parent.setGeometry(200, 150, 900, 700);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QPoint centre_seen;
  QSize size_seen;
  when_open([&](Box* b) {
    centre_seen = b->frameGeometry().topLeft() + b->rect().center();
    size_seen = b->size();
    b->_pick(0);
  });
  ask(&parent, "Title", "Body", kTwo);
  EXPECT_EQ(centre_seen, parent.frameGeometry().center());
  EXPECT_EQ(size_seen, Box(&parent, "Title", "Body", kTwo).sizeHint());
}

TEST(Box, WithoutParentIsNotMovedByAsk) {
  // Qt's own placement of a dialog applies: on the screen, centred by the platform.
  QRect seen;
  bool modal = false, on_top = false;
  when_open([&](Box* b) {
    seen = b->frameGeometry();
    modal = b->isModal();
    on_top = b->windowFlags() & Qt::WindowStaysOnTopHint;
    b->_pick(1);
  });
  EXPECT_EQ(ask(nullptr, "T", "B", kTwo), 1);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(on_top);
  // Qt's own placement of a parentless dialog puts it wholly on the screen
  EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(seen)) << seen;
}

// The body is 400 to 460 px wide, whatever its text; a long title wraps.
TEST(Box, BodyWidthIsBounded) {
  for (const QString& text : {QString("x"), QString(3000, QChar('w'))}) {
    Box box(nullptr, "A title long enough to wrap beside the badge, and longer, and longer still "
                     "than any sensible line",
            text, kTwo);
    box.adjustSize();
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QLabel* body = label_named(&box, "body");
    EXPECT_GE(body->width(), 400) << text.size();
    EXPECT_LE(body->width(), 460) << text.size();
    QLabel* title = label_named(&box, "title");
    EXPECT_TRUE(title->wordWrap());
    EXPECT_LE(title->width(), 460);
    box.close();
  }
}

// Dragging: a left-button drag on a part that leaves the press to the dialog moves it.
void send_mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button,
                Qt::MouseButtons held) {
  const QPointF local = target->mapFromGlobal(QPointF(global));
  QMouseEvent e(type, local, QPointF(global), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

struct DragCase {
  const char* name;
  const char* part;  // object name of the child pressed on
  Qt::MouseButton button;
  bool moves;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }


class BoxDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(BoxDrag, FollowsTheCursor) {
  const DragCase& c = GetParam();
  Box box(nullptr, "Title", "Body", kTwo);
  box.move(300, 200);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QWidget* part = std::string(c.part) == "dialog" ? &box : box.findChild<QWidget*>(c.part);
  ASSERT_NE(part, nullptr);
  const QPoint start = part->mapToGlobal(QPoint(5, 5));
  const QPoint before = box.frameGeometry().topLeft();
  // events go where Qt would deliver them: to the child under the cursor, which passes
  // unhandled presses on to its parents
  send_mouse(part, QEvent::MouseButtonPress, start, c.button, c.button);
  send_mouse(part, QEvent::MouseMove, start + QPoint(70, 40), Qt::NoButton, c.button);
  send_mouse(part, QEvent::MouseButtonRelease, start + QPoint(70, 40), c.button, Qt::NoButton);
  const QPoint moved = box.frameGeometry().topLeft() - before;
  EXPECT_EQ(moved, c.moves ? QPoint(70, 40) : QPoint(0, 0));
  // after the release, a move without a press does not drag
  send_mouse(&box, QEvent::MouseMove, start + QPoint(200, 200), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(box.frameGeometry().topLeft() - before, moved);
  box.close();
}

INSTANTIATE_TEST_SUITE_P(
    Box, BoxDrag,
    ::testing::Values(DragCase{"badge_left", "badge", Qt::LeftButton, true},
                      DragCase{"title_left", "title", Qt::LeftButton, true},
                      DragCase{"card_left", "card", Qt::LeftButton, true},
                      DragCase{"background_left", "dialog", Qt::LeftButton, true},
                      DragCase{"badge_right", "badge", Qt::RightButton, false},
                      DragCase{"button_left", "primary", Qt::LeftButton, false},
                      // the body's text takes the press itself, for selecting and links
                      DragCase{"body_text_left", "body", Qt::LeftButton, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels: each kind's badge draws its fill and glyph colours; the primary button is red.
int colour_distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

int count_near(const QImage& img, QColor c, int tolerance = 30) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (colour_distance(img.pixelColor(x, y), c) <= tolerance) ++n;
  return n;
}

class BoxKindPixels : public ::testing::TestWithParam<std::string> {};

TEST_P(BoxKindPixels, BadgeShowsTheKindsColours) {
  const QString kind = QString::fromStdString(GetParam());
  const dialogs::Kind& k = dialogs::kind_of(kind);
  Box box(nullptr, "T", "B", kTwo, kind);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QLabel* badge = label_named(&box, "badge");
  ASSERT_EQ(badge->size(), QSize(46, 46));
  // grabbed with the card around it, so the corners outside the circle show the card
  const QImage img =
      box.grab(QRect(badge->mapTo(&box, QPoint(0, 0)), badge->size())).toImage();
  // the fill: near the circle's edge, away from the glyph
  EXPECT_LE(colour_distance(img.pixelColor(8, 23), QColor(k.bg)), 12) << img.pixelColor(8, 23).name();
  // the corner lies outside the circle and shows the white card
  EXPECT_LE(colour_distance(img.pixelColor(1, 1), QColor("#ffffff")), 12)
      << img.pixelColor(1, 1).name();
  // the glyph in the strong colour
  EXPECT_GT(count_near(img, QColor(k.fg), 40), 8);
  box.close();
}

INSTANTIATE_TEST_SUITE_P(Box, BoxKindPixels,
                         ::testing::Values("info", "ask", "warn", "error", "ok", "nonsense"));

TEST(Box, UnknownKindIsInfo) {
  EXPECT_EQ(dialogs::kind_of("nonsense").glyph, dialogs::KINDS.at("info").glyph);
  EXPECT_EQ(dialogs::KINDS.size(), 5u);
  EXPECT_EQ(dialogs::KINDS.at("error").glyph, QString(QChar(0x00D7)));
  EXPECT_EQ(dialogs::KINDS.at("ok").glyph, QString(QChar(0x2713)));
}

TEST(Box, PrimaryButtonIsRedOthersGrey) {
  Box box(nullptr, "T", "B", kTwo);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  auto bs = buttons_of(&box);
  const QImage plain = bs[0]->grab().toImage();
  const QImage primary = bs[1]->grab().toImage();
  // sample inside the padding, clear of the rounded corners and the text
  const QPoint p(bs[1]->width() / 2, 4);
  EXPECT_EQ(primary.pixelColor(p).name(), "#e60023");
  EXPECT_EQ(plain.pixelColor(QPoint(bs[0]->width() / 2, 4)).name(), "#eceef2");
  EXPECT_TRUE(bs[1]->isDefault());
  EXPECT_FALSE(bs[0]->isDefault());
  EXPECT_EQ(bs[1]->cursor().shape(), Qt::PointingHandCursor);
  box.close();
}

TEST(Box, StyleSheetHasNineRulesOnePerLine) {
  const QStringList lines = dialogs::STYLE.split('\n');
  ASSERT_EQ(lines.size(), 11);  // a break before the first and after the last rule
  EXPECT_TRUE(lines.first().isEmpty());
  EXPECT_TRUE(lines.last().isEmpty());
  EXPECT_EQ(lines[1], "QDialog {background: #ffffff;}");
  EXPECT_EQ(lines[6], "QPushButton {background: #eceef2;color: #000000;border: none;border-radius: 12px;"
                      "padding: 11px 20px;font-size: 14px;}");
  EXPECT_EQ(lines[9], "QPushButton#primary:hover {background: #ff1a3c;}");
}

}  // namespace

#include "box_test.moc"
