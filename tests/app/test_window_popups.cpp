// What the window opens over itself stays readable in both languages: the tray's menu and the
// boxes' context menus in the window's dark look, the folder picker in the system's own. Read
// by the contrast of each text on the drawn picture.
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cmath>

using namespace window_test;

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye finds it. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast (1 to 21) between the ground of the area, its most frequent colour, and the
// colour that stands out from it most, the core of the text's strokes.
double text_contrast(const QImage& img, const QRect& area) {
  QMap<QRgb, int> count;
  // Clipping to the picture keeps pixel() in range. An area wholly outside it leaves the map
  // empty, and the result is then 1, which fails the callers' limits.
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++count[img.pixel(x, y)];
  QRgb ground = 0;
  int most = -1;
  // On a tie the lower colour value wins, since the map is walked in key order and only a higher
  // count replaces the ground.
  for (auto it = count.cbegin(); it != count.cend(); ++it)
    if (it.value() > most) most = it.value(), ground = it.key();
  const double lg = luminance(QColor(ground));
  double best = 1;
  for (auto it = count.cbegin(); it != count.cend(); ++it) {
    const double l = luminance(QColor(it.key()));
    // The lighter colour goes on top, so the ratio is never below 1: white on black gives 1.05 /
    // 0.05 = 21, equal colours give 1.
    best = std::max(best, (std::max(l, lg) + 0.05) / (std::min(l, lg) + 0.05));
  }
  return best;
}

void expect_menu_readable(QMenu* menu, const std::string& what) {
  // popup() returns at once, unlike exec(), so the test goes on while the menu is open; the events
  // run next let it be drawn.
  menu->popup(QPoint(40, 40));
  QCoreApplication::processEvents();
  const QImage img = menu->grab().toImage();
  if (qEnvironmentVariableIsSet("BOARDLIFT_SHOTS"))
    img.save(qEnvironmentVariable("BOARDLIFT_SHOTS") + "/" + QString::fromStdString(what) + ".png");
  int texts = 0;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
    ++texts;
    const double c = text_contrast(img, menu->actionGeometry(a));
    // Disabled entries are meant to look dimmed, so they pass with a lower contrast.
    EXPECT_GE(c, a->isEnabled() ? 4.5 : 2.5) << what << ": \"" << a->text().toStdString() << "\" " << c;
  }
  // Without this, a menu with no entries to measure would pass.
  EXPECT_GT(texts, 0) << what;
  menu->hide();
}

class WindowPopups : public ::testing::Test {
 protected:
  World world;
};

}  // namespace

TEST_F(WindowPopups, MenusAreReadable) {
  for (const char* lang : {"en", "fa"}) {
    world.settings({{"lang", lang}, {"lang_asked", true}, {"tour_done", true}});
    auto w = make_window();
    w->show();
    QCoreApplication::processEvents();
    w->_tray_labels();
    expect_menu_readable(w->_tray_menu, std::string("tray_menu_") + lang);
    // The caller owns this menu. Declared after the window, it is destroyed before the line edit
    // it came from.
    std::unique_ptr<QMenu> context(w->e_url->createStandardContextMenu());
    expect_menu_readable(context.get(), std::string("link_menu_") + lang);
  }
}

TEST_F(WindowPopups, TheFolderPickerIsReadableAndStaysOverTheWindow) {
  for (const char* lang : {"en", "fa"}) {
    world.settings({{"lang", lang}, {"lang_asked", true}, {"tour_done", true}});
    auto w = make_window();
    w->show();
    QCoreApplication::processEvents();
    bool seen = false;
    QTimer look;
    look.setInterval(50);
    // browse() does not return while the picker is open, so the checks run from this timer, inside
    // the picker's own event loop.
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!picker || !picker->isVisible()) return;
      // Stopped before the events are run below, which could otherwise fire the timer again and
      // enter these checks a second time.
      look.stop();
      seen = true;
      EXPECT_EQ(picker->windowModality(), Qt::ApplicationModal) << lang;
      ASSERT_TRUE(picker->windowHandle());
      EXPECT_EQ(picker->windowHandle()->transientParent(), w->windowHandle()) << lang;
      EXPECT_EQ(picker->layoutDirection(), std::string(lang) == "fa" ? Qt::RightToLeft : Qt::LeftToRight);
      QCoreApplication::processEvents();
      const QImage img = picker->grab().toImage();
      if (qEnvironmentVariableIsSet("BOARDLIFT_SHOTS"))
        img.save(qEnvironmentVariable("BOARDLIFT_SHOTS") + "/folder_picker_" + lang + ".png");
      int labels = 0;
      for (QLabel* l : picker->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty()) continue;
        ++labels;
        // A label's position is relative to its parent, so it is mapped to the picker, whose
        // picture is measured.
        const QRect r(l->mapTo(picker, QPoint(0, 0)), l->size());
        EXPECT_GE(text_contrast(img, r), 4.5) << lang << ": \"" << l->text().toStdString() << "\"";
      }
      EXPECT_GE(labels, 2) << lang << ": \"Look in\" and the folder's name";
      // Closes the picker as a cancel, which lets browse() return.
      picker->reject();
    });
    look.start();
    const QString before = w->e_folder->text();
    w->browse();
    // Fails if browse() returned before the timer found a picker, in which case none of the checks
    // above ran.
    EXPECT_TRUE(seen) << lang;
    EXPECT_EQ(w->e_folder->text(), before) << "a cancelled picker changes nothing";
  }
}
