// The guided tour over the main window: its twelve steps, scrolling each step into view, its
// start, its end, and the first-run check with the language question.
#include "app/window.h"

#include "app/window_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QScrollArea>
#include <QTimer>

namespace app {

// Runs the guided tour over the window's own widgets. maybe_tour is the automatic way in: it waits
// for a free, visible window, settles the language once, then calls start_tour. That builds the
// steps from tour_steps and hands the tour callbacks for translating text and for scrolling
// through tour_reveal. When the tour finishes, _tour_done drops it. The settings tour_done and
// lang_asked carry the outcome to later runs.
std::vector<tour::TourStep> Window::tour_steps() {
  const QList<QList<QWidget*>> targets = {
      QList<QWidget*>{h1, sub},
      QList<QWidget*>{l_url, e_url, b_paste},
      QList<QWidget*>{l_folder, e_folder, b_browse},
      QList<QWidget*>{l_content, c_content},
      QList<QWidget*>{l_mode, c_mode, l_mode_hint, ck_tray},
      QList<QWidget*>{l_limit, s_limit, l_delay, s_delay},
      QList<QWidget*>{l_proxy, c_proxy, e_proxy},
      QList<QWidget*>{card_browser},
      QList<QWidget*>{b_start},
      QList<QWidget*>{bar, l_stats, logbox},
      QList<QWidget*>{b_open, b_quit},
      QList<QWidget*>{help_btns.value(QStringLiteral("url"))},
  };
  std::vector<tour::TourStep> steps;
  // Position in the list picks the texts: the first entry, i = 0, takes tour_1_t as title and
  // tour_1 as body. Moving an entry therefore means renumbering its texts.
  for (int i = 0; i < targets.size(); ++i) {
    const QString n = QString::number(i + 1);
    steps.push_back(make_tour_step(targets[i], tr_(QStringLiteral("tour_") + n + QStringLiteral("_t")),
                                tr_(QStringLiteral("tour_") + n)));
  }
  return steps;
}

void Window::tour_reveal(const QList<QWidget*>& targets) {
  QWidget* page = scroll ? scroll->widget() : nullptr;
  if (!page) return;
  // Only the first target that lies inside the scrolled page is brought into view; null ones and
  // those outside the page are passed over.
  for (QWidget* t : targets) {
    if (!t) continue;
    if (page->isAncestorOf(t)) {
      scroll->ensureWidgetVisible(t, 20, 40);
      return;
    }
  }
}

void Window::start_tour(bool auto_start) {
  Q_UNUSED(auto_start);
  if (tour && tour->alive) return;
  if (isMinimized() || !isVisible()) show_window();
  // The callbacks hold a guarded pointer, so a call after the window is gone returns the bare key
  // or does nothing.
  QPointer<Window> self(this);
  tour = new tour::Tour(
      this, tour_steps(), [self](const QString& key) { return self ? self->tr_(key) : key; },
      lang == QLatin1String("fa"), [self](const QList<QWidget*>& targets) {
        if (self) self->tour_reveal(targets);
      });
  connect(tour, &tour::Tour::finished, this, &Window::_tour_done);
  tour->start();
}

void Window::_tour_done(bool never) {
  // Without never, nothing is saved, and maybe_tour can start the tour again.
  if (never) {
    cfg["tour_done"] = true;
    save_settings(cfg);
  }
  // The tour emits this while one of its buttons is still being handled: it goes once that
  // handler has returned.
  if (tour) tour->deleteLater();
  tour = nullptr;
}

void Window::maybe_tour(int tries) {
  if (cfg_flag(cfg, "tour_done")) return;
  if (QApplication::activeModalWidget() || !isVisible()) {
    // Counting from 0, this allows 40 retries one second apart, then gives up without saving
    // anything.
    if (tries < 40) {
      QPointer<Window> self(this);
      QTimer::singleShot(1000, this, [self, tries] {
        if (self) self->maybe_tour(tries + 1);
      });
    }
    return;
  }
  if (!cfg_flag(cfg, "lang_asked")) {
    const int r = dlg(QStringLiteral("زبان برنامه · Language"),
                      // each line in its own direction, whichever way the box is laid out
                      QStringLiteral("\u2067زبان برنامه را انتخاب کنید.\u2069<br>"
                                     "\u2066Choose the language of the program.\u2069"),
                      {make_button(QStringLiteral("فارسی"), true), make_button(QStringLiteral("English"), false)},
                      QStringLiteral("ask"));
    // Any other answer keeps the current language, yet the question still counts as asked below.
    if (r == 0 || r == 1) {
      const QString chosen = r == 0 ? QStringLiteral("fa") : QStringLiteral("en");
      if (chosen != lang) {
        lang = chosen;
        apply_lang();
        refresh_ext();
      }
      cfg["lang"] = lang.toStdString();
    }
    cfg["lang_asked"] = true;
    save_settings(cfg);
  }
  // This comes after the language question because tour_steps translates its texts as it builds
  // them.
  start_tour(true);
}

}  // namespace app
