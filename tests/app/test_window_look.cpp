// What a person sees of the log and the number boxes in both languages: the log's Persian lines
// start at the right edge, and the number boxes keep Latin digits under a Persian system locale.
#include "window_fixture.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace window_test;

namespace {

// The leftmost and rightmost dark-on-light ink columns of the widget's first text line.
std::pair<int, int> ink_columns(QWidget* w) {
  const QImage img = w->grab().toImage();
  int lo = img.width(), hi = -1;
  for (int y = 0; y < std::min(img.height(), 34); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) > 150) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
  return {lo, hi};
}

}  // namespace

TEST(WindowLook, TheLogStartsAtTheSideTheLanguageReadsFrom) {
  World world;
  world.settings({{"lang", "fa"}, {"lang_asked", true}, {"tour_done", true}});
  auto w = make_window();
  w->logbox->setStyleSheet("QPlainTextEdit { background: #000000; color: #ffffff; border: none; }");
  w->logbox->resize(600, 80);
  w->log(QString::fromUtf8("پایان: ۲۸ دانلودشده"));
  auto [lo, hi] = ink_columns(w->logbox);
  EXPECT_GT(lo, 300) << "Persian: the line sits at the right";
  w->lang = "en";
  w->apply_lang();
  w->logbox->clear();
  w->log("Finished: 28 downloaded.");
  std::tie(lo, hi) = ink_columns(w->logbox);
  EXPECT_LT(hi, 300) << "English: the line sits at the left";
}

TEST(WindowLook, NumberBoxesKeepLatinDigitsUnderAPersianLocale) {
  World world;
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
  auto w = make_window();
  QLocale::setDefault(saved);
  w->s_limit->setValue(100);
  EXPECT_EQ(w->s_limit->text(), "100");
  EXPECT_EQ(w->s_delay->locale(), QLocale::c());
}
