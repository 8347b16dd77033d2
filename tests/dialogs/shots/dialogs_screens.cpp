// Writes PNG screenshots of the message box (five kinds, both directions), the instruction
// card, the overlay over a window and a tour step into the folder given as the argument.
// Runs on a real X server with a compositor (scripts/screenshots.sh starts one).
#include "dialogs/box.h"
#include "spotlight/card.h"
#include "spotlight/spotlight.h"
#include "tour/help_button.h"
#include "tour/tour.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Set once in main before the first scene; shoot builds every file path from it.
QString g_out;

// Runs a real event loop for `ms` milliseconds, so that painting, timers and window manager
// replies go on meanwhile. A plain sleep would block them and the shot could show a half-drawn
// window.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The screen as the compositor shows it, cut to `r`.
void shoot(const QString& name, const QRect& r) {
  // Window id 0 means the whole screen, so `r` is in screen coordinates and whatever lies over or
  // behind the window there is in the picture too. A scene must therefore clear its windows before
  // the next one shoots.
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  const QString path = QDir(g_out).filePath(name + ".png");
  shot.save(path);
  std::printf("%s\n", qPrintable(path));
}

// A stand-in window for the overlay and the tour: a dark form with a few fields.
struct Form {
  // The pointers below are owned by `win`: adding a widget to its layout makes it a child of
  // `win`. They stay valid for as long as the Form lives.
  QWidget win;
  QLabel* caption;
  QLineEdit* link;
  QPushButton* paste;
  QLineEdit* folder;
  QPushButton* browse;
  QPushButton* start;
  Form() {
    win.setWindowTitle("Form");
    win.setGeometry(160, 120, 900, 560);
    win.setStyleSheet(
        "QWidget { background: #16181d; color: #e7e9ee; font-size: 14px; }"
        "QLineEdit { background: #23262e; border: 1px solid #343846; border-radius: 8px; padding: 8px; }"
        "QPushButton { background: #2c303a; border: none; border-radius: 8px; padding: 8px 16px; }"
        "QPushButton#start { background: #e60023; color: #ffffff; font-weight: 700; }" +
        tour::HELP_QSS);
    auto* grid = new QGridLayout(&win);
    grid->setContentsMargins(40, 40, 40, 40);
    grid->setVerticalSpacing(18);
    caption = new QLabel("Board or pin link");
    grid->addWidget(caption, 0, 0);
    grid->addWidget(tour::help_button([] {}), 0, 1);
    link = new QLineEdit("https://www.example.com/someone/board/");
    grid->addWidget(link, 1, 0, 1, 2);
    paste = new QPushButton("Paste");
    grid->addWidget(paste, 1, 2);
    grid->addWidget(new QLabel("Output folder"), 2, 0);
    folder = new QLineEdit("/home/user/Pictures/board");
    grid->addWidget(folder, 3, 0, 1, 2);
    browse = new QPushButton("Browse");
    grid->addWidget(browse, 3, 2);
    start = new QPushButton("Start");
    // The name is what the #start rule in the style sheet above matches; without it the button
    // would be grey like the others.
    start->setObjectName("start");
    grid->addWidget(start, 5, 0, 1, 3);
    // Row 4 holds no widget and takes all the spare height, which pushes Start in row 5 to the
    // bottom edge.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    win.show();
    // Waiting inside the constructor means the window is placed and laid out before a scene asks
    // for area() or maps a field to screen coordinates.
    settle(400);
  }
  // The inside of the window in screen coordinates, without the title bar and borders that
  // frameGeometry() would add.
  QRect area() const { return QRect(win.mapToGlobal(QPoint(0, 0)), win.size()); }
};

// Two directions times five kinds give ten files, from box_info_ltr to box_ok_rtl. The boxes are
// shown directly and not through ask, which would wait for an answer.
void boxes() {
  const char* kinds[] = {"info", "ask", "warn", "error", "ok"};
  for (bool rtl : {false, true}) {
    for (const char* kind : kinds) {
      const QString title = rtl ? QString::fromUtf8("افزونهٔ کمکی نصب نشده است")
                                : QString("The helper extension is not installed");
      const QString text =
          rtl ? QString::fromUtf8("برای ذخیرهٔ تصاویر، افزونه باید در کروم بارگذاری شود. "
                                  "<b>اکنون نصب شود؟</b> <a href=\"https://127.0.0.1/\">راهنما</a>")
              : QString("To save the pictures, the extension must be loaded into Chrome. "
                        "<b>Install it now?</b> <a href=\"https://127.0.0.1/\">Help</a>");
      const std::vector<dialogs::DialogButton> buttons =
          rtl ? std::vector<dialogs::DialogButton>{{QString::fromUtf8("انصراف"), false},
                                                   {QString::fromUtf8("نصب"), true}}
              : std::vector<dialogs::DialogButton>{{"Cancel", false}, {"Install", true}};
      dialogs::Box box(nullptr, title, text, buttons, kind, rtl);
      box.adjustSize();
      box.move(300, 200);
      box.show();
      settle(350);
      shoot(QString("box_%1_%2").arg(kind, rtl ? "rtl" : "ltr"), box.frameGeometry());
      box.hide();
    }
  }
}

// The grey window is shown first so that the card lies over it, and the shot is cut to that
// window's frame, which leaves a margin of plain background around the card.
void card() {
  QWidget back;
  back.setStyleSheet("background: #5a6070;");
  back.setGeometry(200, 150, 560, 360);
  back.show();
  settle(200);
  spotlight::Card c(false);
  c.set_content("Step 2 of 5 \u2014 Load the extension",
                "Press <b>Load unpacked</b> in Chrome's extensions page and pick the folder "
                "<i>Boardlift Helper</i> in your Documents.",
                {{"Back", [] {}, false}, {"Next", [] {}, true}},
                {{"Close the guide", [] {}}, {"Never show again", [] {}}});
  c.move(260, 200);
  c.show();
  settle(350);
  shoot("card", back.frameGeometry());
}

// Persian on the card and in the box: right-to-left rows, mirrored arrows, and Latin paths,
// sizes and addresses inside Persian sentences.
void persian() {
  QWidget back;
  back.setStyleSheet("background: #5a6070;");
  back.setGeometry(200, 150, 560, 360);
  back.show();
  settle(200);
  spotlight::Card c(true);
  c.set_content(QString::fromUtf8("مرحلهٔ 2 از 12 — لینک"),
                QString::fromUtf8("لینک یک <b>بورد</b> یا <b>پین</b> پینترست را اینجا بچسبانید. دکمهٔ "
                                  "<b>چسباندن</b> هر چه را کپی کرده‌اید اینجا می‌گذارد."),
                {{QString::fromUtf8("‹ قبلی"), [] {}, false}, {QString::fromUtf8("بعدی ›"), [] {}, true}},
                {{QString::fromUtf8("بستن آموزش"), [] {}}, {QString::fromUtf8("به آموزش نیازی ندارم"), [] {}}});
  c.move(260, 200);
  c.show();
  settle(350);
  shoot("card_rtl", back.frameGeometry());
  // Both windows must go before the box is shot: it opens at 300,200, inside the area they cover,
  // and the grab takes the screen as it is.
  c.hide();
  back.hide();

  // U+200E is the left-to-right mark. Set on both sides of a path, size or address, it keeps
  // neutral characters at the ends, such as the backslashes and dots, from being reordered by the
  // Persian text around them.
  const QString text = QString::fromUtf8(
      "⚠ به‌روزرسانی دانلودشده امضای معتبر ندارد، برای همین اجرایش نمی‌کنم:<br>"
      "\u200eC:\\Users\\Sara\\Downloads\\boardlift-setup-1.4.0.exe\u200e<br><br>"
      "<b>حجم کل:</b> \u200e48.3 MB\u200e<br>"
      "نشانی‌ای مانند \u200ehttp://127.0.0.1:10809\u200e یا \u200esocks5://127.0.0.1:1080\u200e.");
  dialogs::Box box(nullptr, QString::fromUtf8("به‌روزرسانی افزونهٔ کمکی"), text,
                   {{QString::fromUtf8("تأیید"), true}}, "warn", true);
  box.adjustSize();
  box.move(300, 200);
  box.show();
  settle(350);
  shoot("box_mixed_rtl", box.frameGeometry());
  box.hide();
}

void overlay() {
  Form f;
  spotlight::Spotlight s;
  // The highlighted area is the link field grown by 8 px left and right and 6 px above and below,
  // so a field of 600 by 36 would give 616 by 48.
  s.set_area(f.area(), QRect(f.link->mapToGlobal(QPoint(0, 0)), f.link->size()).adjusted(-8, -6, 8, 6));
  s.set_pulse(0);
  s.show();
  settle(400);
  shoot("spotlight", f.win.frameGeometry());
  s.close();
}

// The form is declared before the tour, so it is destroyed after it; the steps hold bare pointers
// to its widgets.
void tour_step() {
  Form f;
  std::vector<tour::TourStep> steps = {
      {{f.caption, f.link, f.paste}, "The link",
       "Paste the link of a <b>board</b> or a <b>pin</b> here, or press Paste."},
      {{f.folder, f.browse}, "The folder", "Every picture and video is saved in this folder."},
      {{f.start}, "Start", "Start the download; press again to stop it."}};
  const auto lookup = [](const QString& key) -> QString {
    if (key == "tour_step") return "Step {n} of {t}";
    if (key == "tour_back") return "Back";
    if (key == "tour_next") return "Next";
    if (key == "tour_finish") return "Finish";
    if (key == "tour_skip") return "Close the tour";
    if (key == "tour_never") return "Don't show again";
    // An unlisted key comes back as itself, so a text missing from this table would be visible in
    // the picture by its key.
    return key;
  };
  tour::Tour t(&f.win, steps, lookup, false);
  t.start();
  settle(500);
  // The card can reach beyond the form, so the cut is the smallest rectangle that holds both. It
  // is computed after settling, when the card has its place.
  shoot("tour_step", f.win.frameGeometry().united(t.card->frameGeometry()));
  // Two calls go from the first of the three steps to the last, whose buttons can differ; the
  // middle step is passed without a shot.
  t.next();
  t.next();
  settle(500);
  shoot("tour_last_step", f.win.frameGeometry().united(t.card->frameGeometry()));
  t.skip();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which loads the platform plugin when it is constructed. It also
  // replaces an inherited value such as "offscreen", under which there would be no compositor to
  // grab from.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(g_out);
  // the shipped fonts, when they are there
  const QDir fonts(QStringLiteral(BOARDLIFT_SOURCE_DIR "/fonts"));
  // entryList gives bare file names, hence filePath below. A missing folder gives an empty list,
  // and the loop does nothing.
  for (const QString& f : fonts.entryList({"*.ttf", "*.otf"}))
    QFontDatabase::addApplicationFont(fonts.filePath(f));
  // Set before any scene builds a widget, so every shot uses the same font; without a matching
  // family Qt's default stays.
  if (!QFontDatabase::families().filter("Vazir").isEmpty()) QApplication::setFont(QFont("Vazir", 10));
  boxes();
  card();
  persian();
  overlay();
  tour_step();
  return 0;
}
