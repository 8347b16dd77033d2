// The message box on a real X server with a window manager: opened while another program's
// window is in front, it takes the foreground and the keyboard.
#include "dialogs/box.h"
#include "dialogs/front.h"
#include "support/qt_print.h"
#include "support/x/xtools.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace x = testsupport::x;

namespace {

// Another program's window, in front: xlogo, activated through the window manager.
struct OtherProgram {
  QProcess proc;
  unsigned long id = 0;
  OtherProgram() {
    proc.start("xlogo", {"-geometry", "700x500+60+60"});
    EXPECT_TRUE(proc.waitForStarted());
    x::wait_until([&] {
      id = x::xdotool({"search", "--sync", "--onlyvisible", "--class", "xlogo"}).split('\n').value(0).toULong();
      return id != 0;
    }, 8000);
    EXPECT_TRUE(x::activate(id)) << "xlogo did not become the active window";
  }
  ~OtherProgram() {
    proc.kill();
    proc.waitForFinished();
  }
};

struct FrontCase {
  const char* name;
  const char* key;
  int expected;
};
void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }


class FrontX : public ::testing::TestWithParam<FrontCase> {};

TEST_P(FrontX, BoxTakesTheKeyboardFromAnotherProgram) {
  const FrontCase& c = GetParam();
  QWidget opener;
  opener.setGeometry(200, 200, 500, 300);
  opener.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&opener));
  OtherProgram other;
  ASSERT_NE(other.id, 0u);
  ASSERT_EQ(x::active_window(), other.id) << "the other program is in front";

  unsigned long box_id = 0;
  bool became_active = false;
  // Once the box is up, wait for the window manager to make it active, then type the key.
  QTimer::singleShot(50, [&] {
    dialogs::Box* box = nullptr;
    x::wait_until([&] {
      box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget());
      return box && box->isVisible() && x::active_window() == box->winId();
    }, 4000);
    if (box) box_id = box->winId();
    became_active = box && x::active_window() == box_id;
    x::key(c.key);
    // a box that never got the key must not hang the test
    QTimer::singleShot(3000, [] {
      if (auto* b = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget())) b->_pick(99);
    });
  });
  const int got = dialogs::ask(nullptr, "Front", "Typed into me?", {{"No", false}, {"Yes", true}});
  EXPECT_TRUE(became_active) << "active: " << x::active_window() << " box: " << box_id;
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Box, FrontX,
                         ::testing::Values(FrontCase{"enter_picks_primary", "Return", 1},
                                           FrontCase{"escape_closes", "Escape", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(FrontX, BringsAShownWindowBackInFront) {
  QWidget w;
  w.setGeometry(300, 250, 400, 300);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  OtherProgram other;
  ASSERT_EQ(x::active_window(), other.id);
  QTest::qWait(1500);
  ASSERT_EQ(x::active_window(), other.id) << "nothing else takes the foreground back";
  dialogs::front(&w);
  EXPECT_TRUE(x::wait_until([&] { return x::active_window() == w.winId(); }, 3000));
  // on top of the other program too, in the window manager's stacking order
  EXPECT_TRUE(x::wait_until([&] {
    const QList<unsigned long> order = x::stacking();
    return order.indexOf(w.winId()) > order.indexOf(other.id) && order.contains(other.id);
  }, 2000));
}

}  // namespace

namespace {

// A real drag with the mouse, on the badge: the box follows the cursor.
TEST(BoxX, DraggedByItsBadge) {
  QPoint moved;
  QTimer::singleShot(50, [&] {
    dialogs::Box* box = nullptr;
    x::wait_until([&] {
      box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget());
      return box && box->isVisible();
    });
    if (!box) return;
    QTest::qWait(300);
    auto* badge = box->findChild<QWidget*>("badge");
    const QPoint start = badge->mapToGlobal(QPoint(10, 10));
    const QPoint before = box->frameGeometry().topLeft();
    x::xdotool({"mousemove", "--sync", QString::number(start.x()), QString::number(start.y())});
    x::xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
      x::xdotool({"mousemove", "--sync", QString::number(start.x() + 24 * step),
                  QString::number(start.y() + 12 * step)});
    x::xdotool({"mouseup", "1"});
    x::wait_until([&] { return box->frameGeometry().topLeft() - before == QPoint(120, 60); }, 5000);
    moved = box->frameGeometry().topLeft() - before;
    box->_pick(0);
  });
  dialogs::ask(nullptr, "Drag me", "By the badge", {{"OK", true}}, "info");
  EXPECT_EQ(moved, QPoint(120, 60));
}

}  // namespace
