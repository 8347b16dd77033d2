// The language pass over the built window, the language switch and the window's message door.
#include "app/window.h"

#include "app/window_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace app {

namespace {

struct Item {
  const char* key;
  const char* data;
};

// Refills one option list in its fixed order: a filled list keeps its current position, an
// empty one (the first pass) takes the stored value's position, or the fallback for any other.
void refill(Window& w, QComboBox* box, std::initializer_list<Item> items, const char* setting,
            const char* fallback, int fallback_index) {
  int index;
  if (box->count() != 0) {
    index = box->currentIndex();
  } else {
    const QString stored = cfg_text(w.cfg, setting);
    index = fallback_index;
    int n = 0;
    for (const Item& it : items) {
      if (stored == QLatin1String(it.data)) index = n;
      ++n;
    }
  }
  box->clear();
  for (const Item& it : items) box->addItem(w.tr_(QString::fromLatin1(it.key)), QString::fromLatin1(it.data));
  box->setCurrentIndex(std::max(index, 0));
}

}  // namespace

void Window::apply_lang() {
  const bool fa = lang == QLatin1String("fa");
  qApp->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  // The log's lines start at the side the language reads from (each keeps its own direction).
  QTextOption log_option = logbox->document()->defaultTextOption();
  log_option.setAlignment(fa ? Qt::AlignRight : Qt::AlignLeft);
  logbox->document()->setDefaultTextOption(log_option);
  setWindowTitle(QStringLiteral("Olvenstra — ") + S(QStringLiteral("en"), QStringLiteral("title")));
  h1->setText(tr_("title"));
  sub->setText(tr_("subtitle"));
  b_lang->setText(tr_("lang"));
  b_upd->setText(tr_("update"));
  b_about->setText(tr_("about"));
  set_stats(_stats[0], _stats[1], _stats[2]);
  b_tour->setText((fa ? QStringLiteral("؟ ") : QStringLiteral("? ")) + tr_("tour_btn"));
  l_url->setText(tr_("url_label"));
  e_url->setPlaceholderText(tr_("url_ph"));
  b_paste->setText(tr_("paste"));
  l_folder->setText(tr_("folder_label"));
  e_folder->setPlaceholderText(tr_("folder_ph"));
  b_browse->setText(tr_("browse"));
  l_limit->setText(tr_("limit_label"));
  l_delay->setText(tr_("delay_label"));
  l_browser->setText(tr_("browser_label"));
  b_install->setText(tr_("install_btn"));
  b_remove->setText(tr_("remove_btn"));
  b_reinstall->setText(tr_("reinstall_btn"));
  l_conn->setText(tr_("conn_hint"));
  l_content->setText(tr_("content_label"));
  refill(*this, c_content,
         {{"content_images", "images"}, {"content_videos", "videos"}, {"content_both", "both"}}, "content", "both", 2);
  refill(*this, c_mode, {{"mode_show", "show"}, {"mode_bg", "background"}}, "mode", "show", 0);
  l_mode->setText(tr_("mode_label"));
  l_mode_hint->setText(tr_("mode_hint"));
  ck_tray->setText(tr_("mode_tray"));
  ck_tray->setEnabled(c_mode->currentData().toString() == QLatin1String("background"));
  l_proxy->setText(tr_("proxy_label"));
  refill(*this, c_proxy, {{"proxy_system", "system"}, {"proxy_direct", "direct"}, {"proxy_custom", "custom"}},
         "proxy_mode", "system", 0);
  e_proxy->setPlaceholderText(tr_("proxy_ph"));
  e_proxy->setEnabled(c_proxy->currentData().toString() == QLatin1String("custom"));
  b_open->setText(tr_("open_folder"));
  b_quit->setText(tr_("quit_btn"));
  _tray_labels();
  b_start->setText(running() ? tr_("stop") : tr_("start"));
  e_url->setLayoutDirection(Qt::LeftToRight);
  e_folder->setLayoutDirection(Qt::LeftToRight);
  // Once the style sheet has given the captions their font. A running tour then goes on at its
  // step, measured on the window as the new language lays it out, its card wholly in that
  // language and direction (until then the card stays wholly in the old one).
  QTimer::singleShot(0, this, [this] {
    _fit_captions();
    if (tour && tour->alive) {
      // the captions' new widths lay the page out anew before the tour measures its targets
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      tour->switch_language(tour_steps(), lang == QLatin1String("fa"));
    }
  });
}

void Window::_fit_captions() {
  // A word-wrapped label asks for less width than its text needs, so a short caption would
  // wrap beside an empty row; each caption asks for its one line, up to a bound.
  for (QLabel* l : {l_url, l_folder, l_content, l_mode, l_limit, l_delay, l_proxy, l_browser}) {
    l->ensurePolished();
    l->setMinimumWidth(std::min(l->fontMetrics().horizontalAdvance(l->text()) + 4, 240));
  }
}

void Window::toggle_lang() {
  lang = lang == QLatin1String("fa") ? QStringLiteral("en") : QStringLiteral("fa");
  cfg["lang"] = lang.toStdString();
  save_settings(cfg);
  apply_lang();
  refresh_ext();
}

int Window::dlg(const QString& title, const QString& text, const std::vector<dialogs::DialogButton>& buttons,
                const QString& kind) {
  const bool rtl = lang == QLatin1String("fa");
  if (buttons.empty()) return dialogs::ask(this, title, text, {make_button(tr_("wiz_close"), true)}, kind, rtl);
  return dialogs::ask(this, title, text, buttons, kind, rtl);
}

int Window::dlg(const QString& title, const QString& text, const QString& kind) {
  return dlg(title, text, {}, kind);
}

}  // namespace app
