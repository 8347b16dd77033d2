// Drives the real main window through one job, as a user would: types the link and the folder
// into their boxes, clicks Start (and Stop, when asked), answers the end-of-job message by
// clicking its button (an install offer is declined), and prints what the window showed as one
// JSON object on standard output.
// Runs on a real X server (window_e2e.test.js starts it under with_x.sh); the settings, Chrome
// and the helper extension come from the environment its caller prepared.
//
//   window_e2e_driver --link URL --folder DIR [--stop-after N] [--start-by double-click]
#include "app/i18n.h"
#include "app/window.h"
#include "dialogs/box.h"
#include "dialogs/kinds.h"
#include "support/x/xtools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

using json = nlohmann::ordered_json;

namespace {

std::string s(const QString& q) { return q.toStdString(); }


}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QString link, folder;
  int stop_after = 0;
  bool double_click = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--link") link = QString::fromLocal8Bit(argv[i + 1]);
    if (a == "--folder") folder = QString::fromLocal8Bit(argv[i + 1]);
    if (a == "--stop-after") stop_after = std::stoi(argv[i + 1]);
    if (a == "--start-by") double_click = std::string(argv[i + 1]) == "double-click";
  }
  json out;
  auto* w = new app::Window();
  w->show();
  if (!QTest::qWaitForWindowExposed(w, 10000)) {
    std::cerr << "the window was never shown\n";
    return 3;
  }
  out["rtl"] = w->layoutDirection() == Qt::RightToLeft;
  out["url_ltr"] = w->e_url->layoutDirection() == Qt::LeftToRight;
  out["title"] = s(w->windowTitle());
  out["ext_line"] = s(w->l_ext->text());
  w->e_url->clear();
  w->e_folder->clear();
  QTest::keyClicks(w->e_url, link);
  QTest::keyClicks(w->e_folder, folder);
  if (double_click) {
    // a real double click of the X server's pointer, as a user who double-clicks every button
    const QPoint at = w->b_start->mapToGlobal(w->b_start->rect().center());
    testsupport::x::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    testsupport::x::xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    QElapsedTimer both;
    both.start();
    while (both.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } else {
    QTest::mouseClick(w->b_start, Qt::LeftButton);
  }
  out["started"] = w->running();
  out["start_caption"] = s(w->b_start->text());

  json dialogs = json::array();
  bool stop_clicked = false, disabled_after_stop = false;
  int bar_max_seen = -1, bar_value_seen = -1;
  // The bar's value as the job moves it, every change until the job's end: a short job can run
  // its whole course between two looks of the timer below.
  QObject::connect(w->bar, &QProgressBar::valueChanged, [&](int v) {
    if (!w->_job_done) bar_value_seen = std::max(bar_value_seen, v);
  });
  // Everything below runs from a timer, so that it goes on inside the message boxes' own
  // event loops too.
  QElapsedTimer t;
  t.start();
  QElapsedTimer idle;
  bool ended = false;
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (t.elapsed() > 240000) {
      loop.quit();
      return;
    }
    if (w->running()) {
      bar_max_seen = std::max(bar_max_seen, w->bar->maximum());
      bar_value_seen = std::max(bar_value_seen, w->bar->value());
    }
    if (stop_after > 0 && !stop_clicked && w->running() && w->_stats[0] >= stop_after) {
      stop_clicked = true;
      QTest::mouseClick(w->b_start, Qt::LeftButton);
      disabled_after_stop = !w->b_start->isEnabled();
      out["log_after_stop"] = s(w->logbox->document()->lastBlock().text());
    }
    if (auto* box = qobject_cast<dialogs::Box*>(QApplication::activeModalWidget()); box && box->isVisible()) {
      if (box->property("seen_at").isNull()) {
        box->setProperty("seen_at", t.elapsed());  // looked at for a moment, as a user would
        return;
      }
      if (t.elapsed() - box->property("seen_at").toLongLong() < 300) return;
      json d;
      if (auto* l = box->findChild<QLabel*>("title")) d["title"] = s(l->text());
      if (auto* l = box->findChild<QLabel*>("body")) d["text"] = s(l->text());
      d["rtl"] = box->layoutDirection() == Qt::RightToLeft;
      if (auto* badge = box->findChild<QLabel*>("badge"))
        for (const auto& [name, k] : dialogs::KINDS)
          if (k.glyph == badge->text()) d["kind"] = s(name);
      json buttons = json::array();
      QPushButton* primary = nullptr;
      for (QPushButton* b : box->findChildren<QPushButton*>()) {
        buttons.push_back(s(b->text()));
        if (b->objectName() == "primary") primary = b;
      }
      d["buttons"] = buttons;
      d["stats_text"] = s(w->l_stats->text());
      d["bar"] = {w->bar->minimum(), w->bar->maximum(), w->bar->value()};
      dialogs.push_back(d);
      // An install offer is declined: the driver never starts a wizard.
      if (box->findChild<QLabel*>("title") && box->findChild<QLabel*>("title")->text() == w->tr_("choose_title"))
        box->reject();
      else if (primary)
        QTest::mouseClick(primary, Qt::LeftButton);
      else
        box->reject();
      idle.invalidate();
      return;
    }
    const bool idle_now = w->worker && !w->running() && w->b_start->isEnabled() &&
                          w->b_start->text() == w->tr_("start") && !QApplication::activeModalWidget();
    if (!idle_now) {
      idle.invalidate();
      return;
    }
    if (!idle.isValid()) idle.start();
    if (idle.elapsed() > 1500) {
      ended = true;
      loop.quit();
    }
  });
  tick.start(20);
  loop.exec();
  tick.stop();
  out["ended"] = ended;
  out["stop_clicked"] = stop_clicked;
  out["disabled_after_stop"] = disabled_after_stop;
  out["bar_max_seen"] = bar_max_seen;
  out["bar_value_seen"] = bar_value_seen;
  out["bar"] = {w->bar->minimum(), w->bar->maximum(), w->bar->value()};
  out["stats"] = {w->_stats[0], w->_stats[1], w->_stats[2]};
  out["stats_text"] = s(w->l_stats->text());
  out["start_caption_after"] = s(w->b_start->text());
  out["dialogs"] = dialogs;
  out["wizard"] = w->wizard != nullptr;
  w->refresh_ext();
  out["ext_line_after"] = s(w->l_ext->text());
  json log = json::array();
  for (QTextBlock b = w->logbox->document()->begin(); b.isValid(); b = b.next()) log.push_back(s(b.text()));
  out["log"] = log;
  json texts;
  for (const char* k : {"ok", "skipped", "failed", "sum_done", "sum_stopped", "start", "stop", "log_stopping",
                        "log_stopped", "log_finished", "sum_log", "wiz_close", "ext_ok", "log_no_page",
                        "log_ext_missing", "no_page_title", "no_page_text"})
    texts[k] = s(w->tr_(k));
  out["texts"] = texts;
  delete w;
  std::cout << out.dump() << std::endl;
  return ended ? 0 : 1;
}
