// The main window as built: sizes and ranges, the wheel guard, the profile choice, the language
// pass (twice, and across a switch), the first-run question and the tour's steps.
#include "window_fixture.h"

#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "tour/tour.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QGlyphRun>
#include <QTest>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

using namespace window_test;

namespace {

// Builds the real window against a World of stored settings, drives it through its own widgets and
// methods, and reads back widget state, geometry and saved JSON. A test stores its settings before
// make_window, because the window takes them as it is built. Geometry is read after show and
// processEvents, when the layouts have run. An Answerer stands ready before a call that opens a
// question, then reports what was shown. Tests that run several cases with stored data or saved
// results make a World per case, and those cases check the window against that one.
class WindowLayout : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body and destroyed after it, so it outlives
  // the windows the body holds in local variables.
  World world;
};

// A wheel turn of one notch down over the widget's centre.
void wheel(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // The angle delta is in eighths of a degree, so -120 is 15 degrees, one notch. The pixel delta
  // stays empty, as with a plain mouse wheel. sendEvent delivers at once, so the caller can check
  // the result on the next line.
  QWheelEvent ev(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                 false);
  QApplication::sendEvent(w, &ev);
}

}  // namespace

TEST(WindowSize, HeightFollowsTheScreen) {
  struct Case {
    // The expected heights fit the available height less 40, held between 560 and 900: 940 gives
    // exactly 900, 700 gives 660, 600 gives exactly 560. On a 300 px screen the lower bound still
    // wins, so the window is taller than the screen.
    int available, height;
  } cases[] = {{1040, 900}, {940, 900}, {700, 660}, {600, 560}, {560, 560}, {300, 560}};
  for (const Case& c : cases) EXPECT_EQ(app::window_height(c.available), c.height) << c.available;
}

TEST_F(WindowLayout, SizesRangesAndStartState) {
  // No settings are stored here, so the values below are the defaults of a first start.
  auto w = make_window();
  EXPECT_EQ(w->objectName(), "root");
  EXPECT_EQ(w->width(), 800);
  EXPECT_EQ(w->minimumSize(), QSize(640, 520));
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->s_limit->minimum(), 0);
  EXPECT_EQ(w->s_limit->maximum(), 100000);
  EXPECT_EQ(w->s_limit->value(), 100);
  EXPECT_EQ(w->s_delay->maximum(), 60);
  EXPECT_EQ(w->s_delay->value(), 1);
  // Past this count QPlainTextEdit drops its oldest blocks, so a long run can't grow the log
  // without end.
  EXPECT_EQ(w->logbox->maximumBlockCount(), 1500);
  EXPECT_EQ(w->logbox->minimumHeight(), 56);
  EXPECT_EQ(w->logbox->maximumHeight(), 90);
  EXPECT_TRUE(w->logbox->isReadOnly());
  // A range of 0 to 1 at value 0 draws an empty bar. With 0 as both minimum and maximum, Qt would
  // show the moving busy indicator instead.
  EXPECT_EQ(w->bar->minimum(), 0);
  EXPECT_EQ(w->bar->maximum(), 1);
  EXPECT_EQ(w->bar->value(), 0);
  // isHidden is used because the window has not been shown: isVisible would be false for every
  // child, while isHidden tells which ones were hidden themselves.
  EXPECT_TRUE(w->banner->isHidden());
  EXPECT_TRUE(w->l_mode_hint->isHidden());
  // The tray box keeps its check mark while disabled. It belongs to the background mode, and the
  // start mode is "show".
  EXPECT_TRUE(w->ck_tray->isChecked());
  EXPECT_FALSE(w->ck_tray->isEnabled());
  EXPECT_TRUE(w->e_proxy->isHidden());
  EXPECT_EQ(w->c_content->currentData().toString(), "both");
  EXPECT_EQ(w->c_mode->currentData().toString(), "show");
  EXPECT_EQ(w->c_proxy->currentData().toString(), "system");
  // The count and the key list together fix the set: value() gives null for a missing key, and a
  // ninth button would break the count.
  EXPECT_EQ(w->help_btns.size(), 8);
  for (const char* k : {"url", "folder", "content", "mode", "limit", "delay", "proxy", "browser"})
    EXPECT_TRUE(w->help_btns.value(k)) << k;
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Olvenstra — Boardlift"));
  EXPECT_TRUE(w->b_start->isEnabled());

  // the card factory
  auto [frame, lay] = app::card();
  // The layout is checked before the frame is deleted, since a layout goes with the widget it is
  // set on.
  EXPECT_EQ(frame->objectName(), "card");
  EXPECT_EQ(lay->contentsMargins(), QMargins(16, 11, 16, 12));
  EXPECT_EQ(lay->spacing(), 5);
  delete frame;
  QLabel* plain = w->_lbl();
  EXPECT_TRUE(plain->objectName().isEmpty());
  EXPECT_TRUE(plain->wordWrap());
  delete plain;

  // however tall the window, the log stays within its bounds and the page takes the rest
  w->resize(800, 900);
  // The log's real height exists only once the shown window has been laid out, so the bounds are
  // checked again after this.
  w->show();
  QCoreApplication::processEvents();
  EXPECT_LE(w->logbox->height(), 90);
  EXPECT_GE(w->logbox->height(), 56);
  EXPECT_EQ(w->scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The header row and the title column have the root's spacing: 8 px between the title and the
// subtitle and between the header's buttons, in both languages.
TEST_F(WindowLayout, HeaderKeepsTheRootsSpacing) {
  for (const char* lang : {"en", "fa"}) {
    // With both flags stored, maybe_tour neither asks for the language nor starts the tour, so
    // nothing lies over the header while it is measured.
    world.settings({{"lang", lang}, {"lang_asked", true}, {"tour_done", true}});
    auto w = make_window();
    w->show();
    QCoreApplication::processEvents();
    // The path down is by position: the header row is the root's first item and the title column
    // the row's first. ASSERT stops the test at a failed cast, before the null pointer is used on
    // the next line.
    auto* root = qobject_cast<QVBoxLayout*>(w->layout());
    ASSERT_TRUE(root);
    auto* top = qobject_cast<QHBoxLayout*>(root->itemAt(0)->layout());
    ASSERT_TRUE(top);
    auto* head = qobject_cast<QVBoxLayout*>(top->itemAt(0)->layout());
    ASSERT_TRUE(head);
    EXPECT_EQ(root->spacing(), 8) << lang;
    EXPECT_EQ(top->spacing(), 8) << lang;
    EXPECT_EQ(head->spacing(), 8) << lang;
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a title ending at
    // row 29 and a subtitle starting at 38 give 38 - 29 - 1 = 8.
    EXPECT_EQ(w->sub->geometry().top() - w->h1->geometry().bottom() - 1, 8) << lang;
    // The list follows the order of the buttons in the row, since each gap is measured between
    // neighbours.
    const QList<QPushButton*> buttons = {w->b_tour, w->b_lang, w->b_upd, w->b_about};
    for (int i = 1; i < buttons.size(); ++i) {
      const QRect a = buttons[i - 1]->geometry(), b = buttons[i]->geometry();
      // in Persian the row is mirrored: each next button stands left of the one before
      const int gap = std::string(lang) == "fa" ? a.left() - b.right() - 1 : b.left() - a.right() - 1;
      EXPECT_EQ(gap, 8) << lang << " before button " << i;
    }
  }
}

// The number boxes show Latin digits and take the Persian and Arabic-Indic digits a Persian
// keyboard types, as the Latin ones; their bounds still hold.
TEST_F(WindowLayout, NumberBoxesTakePersianDigits) {
  world.settings({{"lang", "fa"}, {"lang_asked", true}, {"tour_done", true}});
  auto w = make_window();
  // The cases mix Persian, Arabic-Indic and Latin digits, also within one number, and include the
  // exact bounds 100000, 60 and 0, which must still be accepted.
  struct Case {
    const char* typed;
    bool limit;  // the limit box, else the pause box
    int value;
    const char* shown;
  } cases[] = {
      {"۵۰", true, 50, "50"},       {"٣٠", true, 30, "30"},     {"1۲3", true, 123, "123"},
      {"۱۰۰۰۰۰", true, 100000, "100000"}, {"۶۰", false, 60, "60"}, {"۰", false, 0, "0"},
  };
  for (const Case& c : cases) {
    QSpinBox* box = c.limit ? w->s_limit : w->s_delay;
    QString text = QString::fromUtf8(c.typed);
    int pos = int(text.size());
    // The inner line edit's validator takes the text by reference and rewrites it, so the next
    // check finds Latin digits in the same string. Each digit is one UTF-16 unit, so the size is
    // also the cursor position at the end.
    EXPECT_EQ(box->findChild<QLineEdit*>()->validator()->validate(text, pos), QValidator::Acceptable) << c.typed;
    EXPECT_EQ(text, c.shown) << c.typed;
    // 7 is the answer to none of the cases, so a box that dropped the keys would be caught.
    // Selecting all makes the first key replace the 7 instead of adding to it.
    box->setValue(7);
    box->selectAll();
    // each key as a Persian layout sends it: no Latin key code, the digit as its text
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      QTest::sendKeyEvent(QTest::Press, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    EXPECT_EQ(box->value(), c.value) << c.typed;
    EXPECT_EQ(box->text(), c.shown) << c.typed;
  }
  // beyond the bounds, Persian digits are refused as Latin ones are
  for (const char* typed : {"۱۰۰۰۰۰۱", "x۵"}) {
    QString text = QString::fromUtf8(typed);
    int pos = int(text.size());
    // 1000001 is already over 100000 and more typing can't bring it back, so it is Invalid and not
    // merely Intermediate. In the second text the letter spoils an otherwise good digit.
    EXPECT_EQ(w->s_limit->findChild<QLineEdit*>()->validator()->validate(text, pos), QValidator::Invalid) << typed;
  }
  QString pause = QString::fromUtf8("۶۱");
  int pos = 2;
  // 61 is one over the pause limit. The check asks only that it is not accepted, so Intermediate
  // and Invalid both pass.
  EXPECT_NE(w->s_delay->findChild<QLineEdit*>()->validator()->validate(pause, pos), QValidator::Acceptable);
}

TEST_F(WindowLayout, StoredValuesShapeTheForm) {
  // The values are stored in mixed forms on purpose: a limit as text is read as 40, a delay of 75
  // is cut to 60, a tray flag of 0 counts as false, and an unknown content falls back to "both".
  world.settings({{"url", "  https://www.pinterest.com/x/y/ "},
                  {"folder", "/tmp/out"},
                  {"limit", "40"},
                  {"delay", 75},
                  {"mode", "background"},
                  {"hide_tray", 0},
                  {"proxy_mode", "custom"},
                  {"proxy_custom", "127.0.0.1:10809"},
                  {"content", "nonsense"}});
  auto w = make_window();
  EXPECT_EQ(w->e_url->text(), "  https://www.pinterest.com/x/y/ ");  // shown as stored
  EXPECT_EQ(w->e_folder->text(), "/tmp/out");
  EXPECT_EQ(w->s_limit->value(), 40);
  EXPECT_EQ(w->s_delay->value(), 60);
  EXPECT_EQ(w->c_mode->currentIndex(), 1);
  EXPECT_TRUE(w->ck_tray->isEnabled());
  EXPECT_FALSE(w->ck_tray->isChecked());
  EXPECT_EQ(w->c_proxy->currentIndex(), 2);
  EXPECT_FALSE(w->e_proxy->isHidden());
  EXPECT_TRUE(w->e_proxy->isEnabled());
  EXPECT_EQ(w->e_proxy->text(), "127.0.0.1:10809");
  EXPECT_EQ(w->c_content->currentData().toString(), "both");

  // the two handlers follow their lists; neither touches the text or the check mark
  w->c_proxy->setCurrentIndex(1);
  // An address box that is not in use is both hidden and disabled, but keeps its text, so going
  // back to the custom entry brings the address back.
  EXPECT_TRUE(w->e_proxy->isHidden());
  EXPECT_FALSE(w->e_proxy->isEnabled());
  w->c_proxy->setCurrentIndex(2);
  EXPECT_EQ(w->e_proxy->text(), "127.0.0.1:10809");
  w->c_mode->setCurrentIndex(0);
  EXPECT_FALSE(w->ck_tray->isEnabled());
  EXPECT_FALSE(w->ck_tray->isChecked());
}

TEST_F(WindowLayout, OddStoredNumbersFallBackOrClamp) {
  // Fractions are cut (2.9 gives 2), text is trimmed and must be a whole number ("12x" falls back
  // to 100), and booleans count as 1 and 0. Too large is handled in two ways: 1000000 is clamped
  // to 100000, while 5e12, beyond a 32-bit int, gives the default 100.
  struct Case {
    json limit;
    int want;
  } cases[] = {{2.9, 2}, {" 7 ", 7}, {true, 1}, {false, 0}, {1000000, 100000}, {-5, 0},
               {nullptr, 100}, {json::array(), 100}, {"12x", 100}, {5e12, 100}, {"+12", 12}};
  for (const Case& c : cases) {
    world.settings({{"limit", c.limit}});
    auto w = make_window();
    EXPECT_EQ(w->s_limit->value(), c.want) << c.limit.dump();
  }
}

TEST_F(WindowLayout, WheelOverBoxesScrollsThePage) {
  auto w = make_window();
  // This is the window's minimum size, which leaves the page the least room and so gives the
  // scroll bar a range to move in.
  w->resize(640, 520);
  w->show();
  QCoreApplication::processEvents();
  QScrollBar* vbar = w->scroll->verticalScrollBar();
  ASSERT_GT(vbar->maximum(), 0) << "the page must be taller than its view for this test";

  // The box gets the focus first, so the test shows that the guard holds even for the box the user
  // is working in. Unguarded, a notch down would take the limit from 100 to 99.
  w->s_limit->setFocus();
  const int limit = w->s_limit->value();
  vbar->setValue(0);
  wheel(w->s_limit);
  EXPECT_EQ(w->s_limit->value(), limit);
  EXPECT_GT(vbar->value(), 0) << "the page scrolled instead";

  // The list stands on its first entry, so an unguarded notch down would have a next entry to move
  // to.
  const int mode = w->c_mode->currentIndex();
  vbar->setValue(0);
  wheel(w->c_mode);
  EXPECT_EQ(w->c_mode->currentIndex(), mode);
  EXPECT_GT(vbar->value(), 0);

  // a box outside any scroll area ignores the wheel
  QSpinBox lone;
  // 5 lies inside the range, so an unguarded turn could move it to 4. Nothing here installs a
  // filter on this box, so the guard has to work for the whole application.
  lone.setRange(0, 10);
  lone.setValue(5);
  lone.show();
  wheel(&lone);
  EXPECT_EQ(lone.value(), 5);

  // a text box is left alone: the filter does not take its wheel
  app::NoWheelFilter f;
  QWheelEvent ev(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  // The filter is called directly: true means it took the event, false that the widget gets it. A
  // text area receives its wheel on the viewport, so that is the object to pass.
  EXPECT_FALSE(f.eventFilter(w->e_url, &ev));
  EXPECT_FALSE(f.eventFilter(w->logbox->viewport(), &ev));
  EXPECT_TRUE(f.eventFilter(w->s_delay, &ev));
}

TEST_F(WindowLayout, ProfileChoice) {
  struct Case {
    const char* name;
    // The profile is stored as an object keyed by browser.
    json profile;  // null: no key
    std::vector<std::pair<std::string, std::string>> folders;
    std::string last_used;
    QString want;
  };
  const std::vector<std::pair<std::string, std::string>> two = {{"Default", "Person 1"}, {"Profile 2", "Work"}};
  // A non-empty entry under "chrome" decides alone: if it matches no folder exactly, the first
  // folder is taken and not the last used one. The last used folder counts when there is no entry,
  // an empty one or a value that is no object. Without any folders the list holds the single entry
  // "Default".
  const Case cases[] = {
      {"stored wins over last used", {{"chrome", "Profile 2"}}, two, "Default", "Profile 2"},
      {"stored folder gone: the first", {{"chrome", "Profile 9"}}, two, "Profile 2", "Default"},
      {"nothing stored: last used", nullptr, two, "Profile 2", "Profile 2"},
      {"a plain text is ignored", "Profile 2", two, "Default", "Default"},
      {"case differs: the first", {{"chrome", "profile 2"}}, two, "Profile 2", "Default"},
      {"a number matches nothing", {{"chrome", 7}}, two, "Profile 2", "Default"},
      {"an empty entry falls back", {{"chrome", ""}}, two, "Profile 2", "Profile 2"},
      {"no Chrome data", nullptr, {}, "", "Default"},
  };
  for (const Case& c : cases) {
    World own;
    if (!c.folders.empty()) own.profiles(c.folders, c.last_used);
    // A null profile means that no settings are written at all, which is different from storing a
    // null.
    if (!c.profile.is_null()) own.settings({{"profile", c.profile}});
    auto w = make_window();
    EXPECT_EQ(w->c_profile->currentData().toString(), c.want) << c.name;
    if (c.folders.empty()) {
      EXPECT_EQ(w->c_profile->count(), 1);
      EXPECT_EQ(w->c_profile->itemText(0), "Default");
    }
  }
}

TEST_F(WindowLayout, LanguagePassTwiceChangesNothing) {
  auto w = make_window();
  // Flattens the text, enabled state, list position and hidden flag of the child widgets into one
  // list, so a single comparison covers the whole form.
  auto snapshot = [&] {
    QStringList s;
    for (QWidget* x : w->findChildren<QWidget*>()) {
      if (auto* l = qobject_cast<QLabel*>(x)) s << l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(x)) s << b->text() << QString::number(b->isEnabled());
      if (auto* c = qobject_cast<QComboBox*>(x)) s << QString::number(c->currentIndex()) << c->currentText();
      if (auto* e = qobject_cast<QLineEdit*>(x)) s << e->placeholderText() << QString::number(e->isEnabled());
      s << QString::number(x->isHidden());
    }
    return s;
  };
  // The form is moved away from its start state first. A pass that reset the list or the counters
  // would otherwise go unnoticed.
  w->c_content->setCurrentIndex(1);
  w->set_stats(4, 5, 6);
  const QStringList before = snapshot();
  w->apply_lang();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowLayout, SwitchKeepsChoicesAndTurnsDirections) {
  world.settings({{"lang", "en"}, {"proxy_mode", "custom"}});
  auto w = make_window();
  EXPECT_EQ(qApp->layoutDirection(), Qt::LeftToRight);
  w->c_content->setCurrentIndex(1);
  w->c_mode->setCurrentIndex(1);
  w->set_stats(12, 3, 1);
  const QString en_start = w->b_start->text();
  w->toggle_lang();
  EXPECT_EQ(w->lang, "fa");
  // The new language is saved by the switch itself, with no separate save.
  EXPECT_EQ(world.saved().value("lang", ""), "fa");
  EXPECT_EQ(qApp->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
  // Addresses and paths read left to right in both languages, so these three boxes must not take
  // on the window's new direction.
  EXPECT_EQ(w->e_url->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->e_folder->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->e_proxy->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->c_content->currentIndex(), 1);
  EXPECT_EQ(w->c_content->currentData().toString(), "videos");
  EXPECT_EQ(w->c_mode->currentIndex(), 1);
  EXPECT_TRUE(w->ck_tray->isEnabled());
  EXPECT_EQ(w->c_proxy->currentIndex(), 2);
  EXPECT_FALSE(w->e_proxy->isHidden());
  EXPECT_TRUE(w->b_tour->text().startsWith(QStringLiteral("؟ ")));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Olvenstra — Boardlift"));
  EXPECT_TRUE(w->l_stats->text().contains("12")) << w->l_stats->text().toStdString();
  // The counters are told again in the new language from the numbers given before the switch: 12,
  // 3 and 1 are ok, skipped and failed, in that order.
  EXPECT_EQ(w->l_stats->text(), w->tr_("ok") + ": 12    " + w->tr_("skipped") + ": 3    " + w->tr_("failed") + ": 1");
  EXPECT_TRUE(w->l_mode_hint->isHidden());
  w->toggle_lang();
  EXPECT_EQ(w->lang, "en");
  EXPECT_EQ(qApp->layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(w->b_tour->text().startsWith(QStringLiteral("? ")));
  // Going there and back must give the same text as the one kept before the first switch.
  EXPECT_EQ(w->b_start->text(), en_start);
  EXPECT_EQ(world.saved().value("lang", ""), "en");
}

TEST_F(WindowLayout, LookupAndPaste) {
  auto w = make_window();
  // A missing key comes back as itself, so a forgotten text shows up as its key and not as an
  // empty label.
  EXPECT_EQ(w->tr_("no_such_key_here"), "no_such_key_here");
  QApplication::clipboard()->setText("  \n https://www.pinterest.com/a/b/ \t\n");
  w->e_url->setText("old");
  w->b_paste->click();
  // Pasting replaces the old text and trims spaces, tabs and line breaks at both ends.
  EXPECT_EQ(w->e_url->text(), "https://www.pinterest.com/a/b/");
  QApplication::clipboard()->setText("   ");
  w->b_paste->click();
  // A clipboard of nothing but spaces trims to an empty text, which still replaces the address.
  EXPECT_EQ(w->e_url->text(), "");
}

TEST_F(WindowLayout, HelpButtonShowsTheFieldsHelp) {
  world.settings({{"lang", "fa"}});
  auto w = make_window();
  // The number is the index of the button to press. It must be in place before the click opens the
  // dialog.
  Answerer answers({0});
  w->help_btns.value("url")->click();
  ASSERT_EQ(answers.seen().size(), 1u);
  EXPECT_EQ(answers.seen()[0].title, w->tr_("help_url_t"));
  EXPECT_EQ(answers.seen()[0].buttons, QStringList{w->tr_("wiz_close")});
  EXPECT_TRUE(answers.seen()[0].rtl);
}

TEST_F(WindowLayout, TourStepsAndReveal) {
  auto w = make_window();
  const auto steps = w->tour_steps();
  // An ASSERT, because the loop below uses the step's index to read the list of 12 expected
  // entries.
  ASSERT_EQ(steps.size(), 12u);
  const std::vector<std::vector<QWidget*>> want = {
      {w->h1, w->sub},
      {w->l_url, w->e_url, w->b_paste},
      {w->l_folder, w->e_folder, w->b_browse},
      {w->l_content, w->c_content},
      {w->l_mode, w->c_mode, w->l_mode_hint, w->ck_tray},
      {w->l_limit, w->s_limit, w->l_delay, w->s_delay},
      {w->l_proxy, w->c_proxy, w->e_proxy},
      {w->card_browser},
      {w->b_start},
      {w->bar, w->l_stats, w->logbox},
      {w->b_open, w->b_quit},
      {w->help_btns.value("url")},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::vector<QWidget*> got;
    for (const auto& p : steps[i].targets) got.push_back(p.data());
    EXPECT_EQ(got, want[i]) << "step " << i + 1;
    // Steps count from 0 and text keys from 1, so steps[0] takes tour_1_t and tour_1.
    EXPECT_EQ(steps[i].title, w->tr_(QString("tour_%1_t").arg(i + 1)));
    EXPECT_EQ(steps[i].body, w->tr_(QString("tour_%1").arg(i + 1)));
  }

  w->resize(640, 520);
  w->show();
  QCoreApplication::processEvents();
  QScrollBar* vbar = w->scroll->verticalScrollBar();
  ASSERT_GT(vbar->maximum(), 0);
  vbar->setValue(0);
  w->tour_reveal({w->card_browser});
  EXPECT_GT(vbar->value(), 0) << "step 8 scrolls to the browser card";
  const int at = vbar->value();
  w->tour_reveal({w->b_start});
  w->tour_reveal({w->h1, w->sub});
  EXPECT_EQ(vbar->value(), at) << "targets outside the page never scroll it";
  // A null target, as a guarded pointer becomes once its widget is gone, is passed over and the
  // remaining one is still revealed.
  w->tour_reveal({nullptr, w->help_btns.value("url")});
  EXPECT_EQ(vbar->value(), 0) << "step 12 scrolls back to the top";
}

TEST_F(WindowLayout, FirstRunOutcomes) {
  struct Case {
    const char* name;
    QString lang_before;
    // The index of the pressed button: 0 is Persian, 1 is English, and -1 closes the question
    // without a choice.
    int answer;
    QString lang_after;
    bool lang_written;
  } cases[] = {
      {"Persian chosen over English", "en", 0, "fa", true},
      {"English chosen over Persian", "fa", 1, "en", true},
      {"the current one chosen", "en", 1, "en", true},
      {"closed with Escape", "fa", -1, "fa", false},
  };
  for (const Case& c : cases) {
    World own;
    auto w = make_window();
    // The language is set on the window and not in the settings. Otherwise the stored file would
    // hold "lang" from the start and couldn't show whether the answer wrote it.
    w->lang = c.lang_before;
    w->apply_lang();
    w->show();
    QCoreApplication::processEvents();
    Answerer answers({c.answer});
    w->maybe_tour();
    ASSERT_EQ(answers.seen().size(), 1u) << c.name;
    const Shown& q = answers.seen()[0];
    EXPECT_EQ(q.title, QStringLiteral("زبان برنامه · Language"));
    // The Part's words, each line in its own direction (a right-to-left and a left-to-right isolate).
    QString words = q.text;
    // These are the Unicode marks that open a left-to-right and a right-to-left isolate and the
    // one that closes them. They are invisible, so they are removed before the words are compared.
    words.remove(QChar(0x2066)).remove(QChar(0x2067)).remove(QChar(0x2069));
    EXPECT_EQ(words, QStringLiteral("زبان برنامه را انتخاب کنید.<br>Choose the language of the program."));
    if (c.lang_before == "fa") {
      // A full stop has no direction of its own and follows its surroundings. Both base directions
      // are tried because, without isolates, one of the two sentences would get its stop at the
      // wrong end in each.
      for (const Qt::LayoutDirection dir : {Qt::RightToLeft, Qt::LeftToRight}) {
        QTextDocument doc;
        QTextOption option;
        option.setTextDirection(dir);
        doc.setHtml(q.text);
        doc.setDefaultTextOption(option);
        // The width is far more than either sentence needs, so the two lines counted below come
        // from the line break in the text and not from wrapping.
        doc.setTextWidth(4000);
        (void)doc.size();  // lays the document out
        const QTextBlock block = doc.begin();
        QTextLayout* lay = block.layout();
        ASSERT_TRUE(lay && lay->lineCount() == 2) << c.name;
        const QString plain = block.text();
        // Gives the left edge of one character as drawn, the smallest over its glyph runs.
        // Positions in the text would not do, since they follow reading order and not the place on
        // screen.
        auto left = [&](qsizetype at) {
          qreal x = 1e9;
          for (const QGlyphRun& r : lay->glyphRuns(int(at), 1)) x = std::min(x, r.boundingRect().left());
          return x;
        };
        // The Persian sentence comes first and each sentence has one full stop, so the first stop
        // is the Persian one and the last the English one.
        const qsizetype en_stop = plain.lastIndexOf('.'), fa_stop = plain.indexOf('.');
        EXPECT_GT(left(en_stop), left(plain.indexOf("program"))) << "the English full stop ends its line on the right, laid out " << int(dir);
        EXPECT_LT(left(fa_stop), left(plain.indexOf(QStringLiteral("کنید")))) << "the Persian one on the left, laid out " << int(dir);
      }
    }
    // Each button names its language in that language, so the question can be answered whatever
    // the window's current language is.
    EXPECT_EQ(q.buttons, (QStringList{QStringLiteral("فارسی"), QStringLiteral("English")}));
    // The question is laid out in the language from before the answer.
    EXPECT_EQ(q.rtl, c.lang_before == "fa") << c.name;
    EXPECT_EQ(w->lang, c.lang_after) << c.name;
    EXPECT_EQ(qApp->layoutDirection(), c.lang_after == "fa" ? Qt::RightToLeft : Qt::LeftToRight);
    const json saved = own.saved();
    // The question counts as asked even when it was closed with Escape. "lang" is written for a
    // real choice, also when that choice changes nothing.
    EXPECT_EQ(saved.value("lang_asked", false), true) << c.name;
    EXPECT_EQ(saved.contains("lang"), c.lang_written) << c.name;
    if (c.lang_written) {
      EXPECT_EQ(saved.value("lang", ""), c.lang_after.toStdString());
    }
    ASSERT_TRUE(w->tour) << c.name << ": the tour starts after the question";
    EXPECT_TRUE(w->tour->alive);
    // a second start while it runs makes no second tour
    tour::Tour* first = w->tour;
    w->start_tour();
    EXPECT_EQ(w->tour.data(), first);
    // closing on the first step stores nothing; the last step stores tour_done
    w->tour->end(false);
    EXPECT_FALSE(w->tour);
    EXPECT_FALSE(own.saved().contains("tour_done"));
    w->start_tour();
    w->tour->end(true);
    EXPECT_EQ(own.saved().value("tour_done", false), true);
    // the question is never asked again, and with tour_done nothing starts by itself
    answers.clear();
    w->maybe_tour();
    EXPECT_TRUE(answers.seen().empty());
    EXPECT_FALSE(w->tour);
  }
}

TEST_F(WindowLayout, FirstRunWaitsForAVisibleWindow) {
  auto w = make_window();
  Answerer answers({-1});
  w->maybe_tour();  // hidden: retries after a second
  EXPECT_TRUE(answers.seen().empty());
  w->show();
  // The 3000 ms leave ample room for the retry that comes after a second.
  EXPECT_TRUE(wait_until([&] { return !answers.seen().empty(); }, 3000));
  EXPECT_TRUE(w->tour);
  // The expectation above doesn't stop the test, hence the check for null before the tour is
  // ended.
  if (w->tour) w->tour->end(false);
}

// The language switched while the tour runs, with the language button or through the first-run
// question: the card stays on its step and tells it wholly in the new language, laid out in its
// direction, and the next steps follow in that language.
TEST_F(WindowLayout, TourFollowsALanguageSwitch) {
  struct Case {
    const char* name;
    const char* from;
    bool by_question;
  } cases[] = {
      {"button, English to Persian", "en", false},
      {"button, Persian to English", "fa", false},
      {"question, English to Persian", "en", true},
      {"question, Persian to English", "fa", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World own;
    own.settings({{"lang", c.from}, {"lang_asked", true}, {"tour_done", true}});
    auto w = make_window();
    w->show();
    QCoreApplication::processEvents();
    w->start_tour();
    ASSERT_TRUE(w->tour);
    tour::Tour* t = w->tour;
    // Two steps on from index 0 give index 2, the third step, which expected() below counts as 3.
    t->next();
    t->next();
    ASSERT_EQ(t->i, 2);
    // no tick to mend a placement made on the old layout
    t->timer->stop();
    if (c.by_question) {
      // Both flags are cleared in the window's own settings, so maybe_tour asks again although the
      // stored file had them set.
      w->cfg["lang_asked"] = false;
      w->cfg["tour_done"] = false;
      // Picks the other language: from English the Persian button at 0, from Persian the English
      // one at 1.
      Answerer answers({QString(c.from) == "en" ? 0 : 1});
      w->maybe_tour();
      ASSERT_EQ(answers.seen().size(), 1u);
    } else {
      w->toggle_lang();
    }
    QCoreApplication::processEvents();
    // processEvents leaves objects marked with deleteLater at this level alone, so their deletion
    // is forced here. What the switch discarded is gone before the card is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool fa = QString(c.from) == "en";
    ASSERT_EQ(w->lang, fa ? "fa" : "en");
    ASSERT_EQ(w->tour.data(), t) << "the same run goes on";
    EXPECT_TRUE(t->alive);
    EXPECT_EQ(t->i, 2);
    const auto card_now = [&] {
      QStringList s;
      s << t->card->title->text() << t->card->body->text();
      for (QPushButton* b : t->card->buttons) s << b->text();
      for (QPushButton* b : t->card->extra_buttons) s << b->text();
      return s;
    };
    // Builds the card's texts from the keys, in the order card_now reads them. For n = 3 the
    // heading is the step text with 3 and 12 filled in, a dash and the title of step 3.
    const auto expected = [&](int n) {
      QString head = w->tr_("tour_step");
      head.replace("{n}", QString::number(n)).replace("{t}", "12");
      return QStringList{head + QStringLiteral(" \u2014 ") + w->tr_(QString("tour_%1_t").arg(n)),
                         w->tr_(QString("tour_%1").arg(n)), w->tr_("tour_back"), w->tr_("tour_next"),
                         w->tr_("tour_skip"), w->tr_("tour_never")};
    };
    EXPECT_EQ(card_now(), expected(3));
    EXPECT_EQ(t->card->layoutDirection(), fa ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_TRUE(t->card->isVisible());
    QCoreApplication::processEvents();
    const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
    // The hole is kept relative to the window while hole_of works in screen coordinates. With the
    // window at (100, 50), a hole at (20, 30) is compared as (120, 80).
    EXPECT_EQ(t->spot->hole.translated(area.topLeft()), tour::hole_of(t->steps[2].targets))
        << "the hole is where the new layout puts the step's widgets";
    EXPECT_EQ(t->card->pos(), tour::card_position(area, tour::hole_of(t->steps[2].targets), 440, t->card->height()));
    t->next();
    EXPECT_EQ(card_now(), expected(4)) << "the following steps in the new language too";
    t->skip();
    // Lets the ended tour's deferred deletions run now, while the window still exists, and not
    // during the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
