// The main window's construction: settings and language, size, the widget factories, the four
// build stages (header and link card, job options card, browser card, job area and start-up
// wiring) and the application-wide wheel guard.
#include "app/window.h"

#include "app/window_support.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

// A stored number box value as a whole number: numbers cut toward zero, true and false as 1 and
// 0, a text that spells a whole decimal number (blanks around it allowed); anything else, and
// anything beyond 32 bits, gives the default.
int stored_whole(const AppSettings& cfg, const char* key, int absent) {
  // The default is returned here only for a key that is not stored at all. The caller's setRange,
  // not this function, keeps the result within the box's own limits.
  const auto it = cfg.find(key);
  if (it == cfg.end()) return absent;
  double d;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number()) {
    d = std::trunc(it->get<double>());
  } else if (it->is_string()) {
    bool ok = false;
    // Base 10 is fixed, so "010" reads as 10, while "0x10" and "2.5" fail and give the default.
    const qlonglong n = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok, 10);
    if (!ok) return absent;
    d = double(n);
  } else {
    return absent;
  }
  // The bounds are tested while the value is still a double, because converting NaN or a number
  // outside int's range to int is undefined. Both bounds are exact in a double, so 2147483647
  // passes and 2147483648 gives the default.
  if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) return absent;
  return int(d);
}

// A number box that shows Latin digits and takes the digits a Persian or Arabic keyboard types
// (Windows' Persian layouts type ۰ to ۹ from the digit row), putting them in as Latin digits.
class LatinDigitsSpinBox : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

  // The input is a reference, so the rewritten text goes back to the editor. The conversion swaps
  // one character for one, which keeps the length and leaves the cursor position valid.
  QValidator::State validate(QString& input, int& pos) const override {
    input = latin_digits(input);
    return QSpinBox::validate(input, pos);
  }
  // The text is converted here too, so that the value does not depend on validate having rewritten
  // it first.
  int valueFromText(const QString& text) const override { return QSpinBox::valueFromText(latin_digits(text)); }
  void fixup(QString& input) const override {
    input = latin_digits(input);
    QSpinBox::fixup(input);
  }
};

}  // namespace

// Works on its own copy of the text and replaces characters in place, so the length never changes
// and everything that is not one of these digits passes through. The proxy box uses it as well as
// the number boxes.
QString latin_digits(QString text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    // Unicode holds the Persian and the Arabic digits in two separate runs of ten, each in order
    // from zero. U+06F5 is 5 past the start of its run and becomes '5', as does U+0665 in the
    // other run.
    if (u >= 0x06F0 && u <= 0x06F9) c = QChar(u'0' + (u - 0x06F0));
    else if (u >= 0x0660 && u <= 0x0669) c = QChar(u'0' + (u - 0x0660));
  }
  return text;
}

// Installed on the application, so it sees the events of all its widgets and drops out at once for
// anything but a wheel turn. A turn over a closed option list or a number box scrolls the page
// instead of changing the value.
bool NoWheelFilter::eventFilter(QObject* obj, QEvent* ev) {
  if (ev->type() != QEvent::Wheel) return false;
  auto* w = qobject_cast<QWidget*>(obj);
  if (!w) return false;
  // The search starts at the widget itself and climbs, because the wheel often lands on a child,
  // such as the line edit inside a number box.
  QWidget* box = w;
  while (box && !qobject_cast<QComboBox*>(box) && !qobject_cast<QAbstractSpinBox*>(box)) box = box->parentWidget();
  if (!box) return false;
  // An open option list has the combo box among its ancestors, so the climb ends at the combo from
  // there too. It must keep its wheel, or a long list could not be scrolled.
  if (auto* combo = qobject_cast<QComboBox*>(box); combo && combo->view() && combo->view()->isVisible()) return false;
  QWidget* up = box->parentWidget();
  while (up && !qobject_cast<QScrollArea*>(up)) up = up->parentWidget();
  // The sent event passes through this filter again, but a scroll bar has no box above it, so it
  // is let through and there is no loop. With no scroll area around the box the turn is simply
  // swallowed.
  if (auto* area = qobject_cast<QScrollArea*>(up)) QApplication::sendEvent(area->verticalScrollBar(), ev);
  return true;
}

// The frame has no parent yet: it belongs to the caller until a layout that sits on a widget takes
// it. The layout belongs to the frame from the start.
std::pair<QFrame*, QVBoxLayout*> card() {
  auto* frame = new QFrame();
  frame->setObjectName(QStringLiteral("card"));
  auto* lay = new QVBoxLayout(frame);
  lay->setContentsMargins(16, 11, 16, 12);
  lay->setSpacing(5);
  return {frame, lay};
}

// Leaves 40 pixels of the screen free, within fixed bounds: 768 gives 728, 1040 gives 900, and 580
// gives 560, where the lower bound wins over the free margin.
int window_height(int available) { return std::clamp(available - 40, 560, 900); }

// The feed is made before the body runs because log() and _job_update() lock it without testing
// for null.
Window::Window() : QWidget(nullptr), _feed(std::make_shared<JobFeed>()) {
  _feed->window = this;
  _nowheel = new NoWheelFilter(this);
  qApp->installEventFilter(_nowheel);
  setObjectName(QStringLiteral("root"));
  // Settings and language come before _build(), whose stages read stored values into the widgets
  // and already look up texts.
  cfg = load_settings();
  lang = cfg_text(cfg, "lang");
  if (lang.isEmpty()) lang = detect_language();
  worker.reset();
  _threads.clear();
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  resize(800, window_height(avail.height()));
  setMinimumSize(640, 520);
  _build();
  // Needs the finished widgets: it gives them their texts and fills the option lists that _build()
  // left empty. The caption fitting it queues runs from the event loop, so after the style sheet
  // below is set.
  apply_lang();
  setStyleSheet(QString::fromUtf8(QSS));
  // Before anything saves over a file that could not be read, a copy of it is kept.
  if (const std::optional<std::string> kept = keep_unreadable_settings(SETTINGS))
    log(fill(tr_(QStringLiteral("log_settings_kept")),
             {{QStringLiteral("path"), QDir::toNativeSeparators(QString::fromStdString(*kept))}}));
}

Window::~Window() {
  // An inspection of the status line still being read answers to this window: it ends first.
  if (_status_pool) {
    // Inspections that have not begun are dropped first, so the wait covers only the ones already
    // running.
    _status_pool->clear();
    _status_pool->waitForDone();
  }
  {
    // Cleared before the wait for the job below, since a job that is stopping can still report.
    // Taking the lock also lets a report that is just posting its call finish while the window is
    // whole.
    std::lock_guard<std::mutex> hold(_feed->m);
    _feed->window = nullptr;
  }
  // The job's thread must end before the widgets its queued signals name go.
  if (worker && worker->isRunning()) {
    worker->stop();
    worker->wait();
  }
  // Destroyed here rather than with the other members, while the widgets and the rest of the
  // window still exist.
  worker.reset();
  if (_nowheel) qApp->removeEventFilter(_nowheel);
}

// The text is looked up in the language of the moment, so a switch reaches a widget only when its
// text is set again, as apply_lang() does.
QString Window::tr_(const QString& key) const { return S(lang, key); }

// The second argument is the object name that the style sheet selects by. Most callers pass no
// text, because apply_lang() sets it later.
QLabel* Window::_lbl(const QString& name, const QString& obj) {
  auto* l = new QLabel(name);
  if (!obj.isEmpty()) l->setObjectName(obj);
  l->setWordWrap(true);
  return l;
}

// The key ties a caption to its help: it files the button in help_btns and is what help_show()
// builds its text keys from.
QHBoxLayout* Window::_cap(QLabel* label, const QString& key) {
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  row->addWidget(label);
  QPointer<Window> self(this);
  QToolButton* b = tour::help_button([self, key] {
    if (self) self->help_show(key);
  });
  help_btns.insert(key, b);
  row->addWidget(b);
  row->addStretch(1);
  return row;
}

// Each key needs two texts: "url" shows "help_url_t" as the title and "help_url" as the body. No
// buttons are passed, so dlg() adds its single close button.
void Window::help_show(const QString& key) {
  dlg(tr_(QStringLiteral("help_") + key + QStringLiteral("_t")), tr_(QStringLiteral("help_") + key),
      QStringLiteral("ask"));
}

// What is added to root stays in place, while what is added to the body scrolls. The job area must
// come last, as its start-up steps use widgets of the earlier cards. The log box is made there
// too, so no earlier stage may call log().
void Window::_build() {
  help_btns.clear();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 12, 20, 12);
  root->setSpacing(8);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("body"));
  body_l_ = new QVBoxLayout(body);
  body_l_->setContentsMargins(0, 0, 6, 0);
  body_l_->setSpacing(9);
  _build_header_and_link_card(root, body_l_);
  // the scroll area was made by the first stage; its page is the body
  scroll->setWidget(body);
  _build_options_card(body_l_);
  _build_browser_card(body_l_);
  _build_job_area(root);
}

void Window::_build_header_and_link_card(QVBoxLayout* root, QVBoxLayout* body_l) {
  // The header row and the title column keep the root's spacing (no spacing of their own).
  auto* top = new QHBoxLayout();
  top->setContentsMargins(0, 0, 0, 0);
  auto* head = new QVBoxLayout();
  head->setContentsMargins(0, 0, 0, 0);
  h1 = _lbl(QString(), QStringLiteral("h1"));
  sub = _lbl(QString(), QStringLiteral("sub"));
  head->addWidget(h1);
  head->addWidget(sub);
  top->addLayout(head, 1);

  b_tour = new QPushButton();
  b_tour->setObjectName(QStringLiteral("tourbtn"));
  b_tour->setCursor(Qt::PointingHandCursor);
  connect(b_tour, &QPushButton::clicked, this, [this] { start_tour(); });
  top->addWidget(b_tour, 0, Qt::AlignTop);
  // The loop runs over the addresses of the members, so that each new button is stored in the
  // window itself. The clicks are connected after it, once the buttons exist.
  for (QPushButton** b : {&b_lang, &b_upd, &b_about}) {
    *b = new QPushButton();
    (*b)->setObjectName(QStringLiteral("ghost"));
    (*b)->setCursor(Qt::PointingHandCursor);
    top->addWidget(*b, 0, Qt::AlignTop);
  }
  connect(b_lang, &QPushButton::clicked, this, [this] { toggle_lang(); });
  connect(b_upd, &QPushButton::clicked, this, [this] { check_update(); });
  connect(b_about, &QPushButton::clicked, this, [this] { about(); });
  root->addLayout(top);

  scroll = new QScrollArea();
  // The page takes the width of the view, which it must, as the horizontal bar is switched off.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  root->addWidget(scroll, 1);

  auto [c1, l1] = card();
  l_url = _lbl(QString(), QStringLiteral("cap"));
  l1->addLayout(_cap(l_url, QStringLiteral("url")));
  auto* r = new QHBoxLayout();
  e_url = new QLineEdit(cfg_text(cfg, "url"));
  b_paste = new QPushButton();
  connect(b_paste, &QPushButton::clicked, this,
          [this] { e_url->setText(QApplication::clipboard()->text().trimmed()); });
  r->addWidget(e_url, 1);
  r->addWidget(b_paste);
  l1->addLayout(r);

  l_folder = _lbl(QString(), QStringLiteral("cap"));
  l1->addLayout(_cap(l_folder, QStringLiteral("folder")));
  // The pointer can be reused because the first row already belongs to the card's layout.
  r = new QHBoxLayout();
  e_folder = new QLineEdit(cfg_text(cfg, "folder"));
  b_browse = new QPushButton();
  connect(b_browse, &QPushButton::clicked, this, [this] { browse(); });
  r->addWidget(e_folder, 1);
  r->addWidget(b_browse);
  l1->addLayout(r);
  body_l->addWidget(c1);
}

void Window::_build_options_card(QVBoxLayout* body_l) {
  auto [c2, l2] = card();
  auto* row1 = new QHBoxLayout();
  row1->setSpacing(14);
  l_content = _lbl(QString(), QStringLiteral("cap"));
  l_mode = _lbl(QString(), QStringLiteral("cap"));
  // Both lists stay empty here. An empty list is how refill() knows the first pass and takes the
  // stored value instead of the current position.
  c_content = new QComboBox();
  c_mode = new QComboBox();
  auto column = [this](QLabel* cap, const QString& key, QWidget* box) {
    auto* col = new QVBoxLayout();
    col->addLayout(_cap(cap, key));
    col->addWidget(box);
    return col;
  };
  row1->addLayout(column(l_content, QStringLiteral("content"), c_content), 2);
  row1->addLayout(column(l_mode, QStringLiteral("mode"), c_mode), 3);
  l2->addLayout(row1);

  l_mode_hint = _lbl(QString(), QStringLiteral("hint"));
  l_mode_hint->hide();
  l2->addWidget(l_mode_hint);

  ck_tray = new QCheckBox();
  // The tick is kept apart from whether the box is enabled: save_form() stores it in either mode,
  // and toggle_run() tests the mode as well before it hides the window.
  ck_tray->setChecked(cfg_flag(cfg, "hide_tray"));
  // The tray choice only applies to a background job.
  connect(c_mode, &QComboBox::currentIndexChanged, this,
          [this](int) { ck_tray->setEnabled(c_mode->currentData().toString() == QLatin1String("background")); });
  l2->addWidget(ck_tray);

  auto* row2 = new QHBoxLayout();
  row2->setSpacing(14);
  l_limit = _lbl(QString(), QStringLiteral("cap"));
  l_delay = _lbl(QString(), QStringLiteral("cap"));
  l_proxy = _lbl(QString(), QStringLiteral("cap"));
  s_limit = new LatinDigitsSpinBox();
  // The range is set before the value, since a number box starts with a maximum of 99 and would
  // cut the default of 100. A stored number outside the range is moved to the nearest end, so
  // 250000 becomes 100000.
  s_limit->setRange(0, 100000);
  s_limit->setValue(stored_whole(cfg, "limit", 100));
  s_delay = new LatinDigitsSpinBox();
  s_delay->setRange(0, 60);
  // Numbers stay in Latin digits in both languages, as everywhere else on the window (a
  // Persian system locale would give these two boxes Persian digits of their own).
  s_limit->setLocale(QLocale::c());
  s_delay->setLocale(QLocale::c());
  s_delay->setValue(stored_whole(cfg, "delay", 1));
  c_proxy = new QComboBox();
  s_limit->setMinimumHeight(38);
  s_delay->setMinimumHeight(38);
  row2->addLayout(column(l_limit, QStringLiteral("limit"), s_limit), 1);
  row2->addLayout(column(l_delay, QStringLiteral("delay"), s_delay), 1);
  row2->addLayout(column(l_proxy, QStringLiteral("proxy"), c_proxy), 2);
  l2->addLayout(row2);

  e_proxy = new QLineEdit(cfg_text(cfg, "proxy_custom"));
  e_proxy->setLayoutDirection(Qt::LeftToRight);
  // Also runs while refill() empties and fills the list. With "custom" chosen, a language switch
  // hides the field for a moment and shows it again when the position is restored.
  auto proxy_changed = [this] {
    const bool custom = c_proxy->currentData().toString() == QLatin1String("custom");
    e_proxy->setVisible(custom);
    e_proxy->setEnabled(custom);
  };
  connect(c_proxy, &QComboBox::currentIndexChanged, this, [proxy_changed](int) { proxy_changed(); });
  l2->addWidget(e_proxy);
  e_proxy->hide();
  body_l->addWidget(c2);
}

void Window::_build_browser_card(QVBoxLayout* body_l) {
  auto [frame, lay] = card();
  l_browser = _lbl(QString(), QStringLiteral("cap"));
  lay->addLayout(_cap(l_browser, QStringLiteral("browser")));
  c_profile = new QComboBox();
  auto* row = new QHBoxLayout();
  row->addWidget(c_profile, 1);
  b_install = new QPushButton();
  b_remove = new QPushButton();
  b_reinstall = new QPushButton();
  connect(b_install, &QPushButton::clicked, this, [this] { install_help(); });
  connect(b_remove, &QPushButton::clicked, this, [this] { remove_help(false); });
  connect(b_reinstall, &QPushButton::clicked, this, [this] { reinstall_help(); });
  row->addWidget(b_install);
  row->addWidget(b_remove);
  row->addWidget(b_reinstall);
  lay->addLayout(row);
  l_conn = _lbl(QString(), QStringLiteral("hint"));
  lay->addWidget(l_conn);
  l_ext = _lbl(QString(), QStringLiteral("cap"));
  lay->addWidget(l_ext);
  card_browser = frame;
  body_l->addWidget(frame);
  // Takes the spare height below the last card, so that the cards are not stretched in a tall
  // window.
  body_l->addStretch(1);
}

void Window::fill_profiles() {
  c_profile->clear();
  // The display name is only shown. The folder goes along as the item's data, and that is what is
  // stored, searched for below and handed to a job.
  for (const auto& p : browsers::list_profiles("chrome"))
    c_profile->addItem(QString::fromStdString(p.display), QString::fromStdString(p.folder));
  // The wanted folder: the stored entry "chrome" when it is true in the loose sense, else the
  // profile Chrome used last. A stored entry that is no text matches no folder.
  std::optional<QString> wanted;
  const auto it = cfg.find("profile");
  const nlohmann::ordered_json* entry = nullptr;
  if (it != cfg.end() && it->is_object()) {
    const auto c = it->find("chrome");
    if (c != it->end() && truthy(*c)) entry = &*c;
  }
  // Three outcomes: no usable entry takes the last used profile, a text is taken as it is, and any
  // other kind leaves wanted empty.
  if (!entry)
    wanted = QString::fromStdString(browsers::last_used_profile("chrome"));
  else if (entry->is_string())
    wanted = QString::fromStdString(entry->get<std::string>());
  const int i = wanted ? c_profile->findData(*wanted) : -1;
  // An unknown folder falls back to the first profile. With no profiles at all nothing is
  // selected, and toggle_run() then uses "Default".
  c_profile->setCurrentIndex(i >= 0 ? i : 0);
}

void Window::_build_job_area(QVBoxLayout* root) {
  banner = new QFrame();
  banner->setObjectName(QStringLiteral("banner"));
  auto* bl = new QHBoxLayout(banner);
  l_banner = _lbl();
  bl->addWidget(l_banner, 1);
  banner->hide();
  root->addWidget(banner);

  b_start = new QPushButton();
  b_start->setObjectName(QStringLiteral("primary"));
  b_start->setCursor(Qt::PointingHandCursor);
  connect(b_start, &QPushButton::clicked, this, [this] { toggle_run(); });
  root->addWidget(b_start);

  bar = new QProgressBar();
  // One step at zero is the idle look. A range of 0 to 0 would show the moving busy bar, which is
  // what on_progress() gets for a job without a limit.
  bar->setRange(0, 1);
  bar->setValue(0);
  root->addWidget(bar);

  l_stats = _lbl(QString(), QStringLiteral("hint"));
  root->addWidget(l_stats);

  logbox = new QPlainTextEdit();
  logbox->setReadOnly(true);
  // The same bound as the feed's, so lines the feed drops in a flood would not have stayed here
  // either.
  logbox->setMaximumBlockCount(1500);
  logbox->setMinimumHeight(56);
  logbox->setMaximumHeight(90);
  root->addWidget(logbox, 0);

  b_open = new QPushButton();
  connect(b_open, &QPushButton::clicked, this, [this] { open_folder(); });
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(b_open, 1);
  b_quit = new QPushButton();
  connect(b_quit, &QPushButton::clicked, this, [this] { quit_app(); });
  bottom->addWidget(b_quit);
  root->addLayout(bottom);

  set_stats(0, 0, 0);
  // The list is filled before its signal is connected, so filling does not set off refresh_ext().
  // It is called once below, when ext_dir, info and the tray are set.
  fill_profiles();
  connect(c_profile, &QComboBox::currentIndexChanged, this, [this](int) { refresh_ext(); });
  wizard = nullptr;
  stopping = false;
  try {
    // If the preparation throws, the window still opens, with ext_dir set to the target folder,
    // because later inspections and jobs are given that path.
    ext_dir = browsers::prepare_extension(EXT_SRC);
  } catch (...) {
    ext_dir = browsers::ext_target_dir();
  }
  info = browsers::ExtensionInfo{};
  ext_timer = new QTimer(this);
  connect(ext_timer, &QTimer::timeout, this, [this] { _refresh_ext_tick(); });
  ext_timer->start(2500);
  _really_quit = false;
  // The tray may be missing afterwards, hence the test before it is shown, as in on_done().
  _make_tray();
  _tray_labels();
  if (tray) tray->show();
  refresh_ext();
  tour = nullptr;
  // With the window as context, the call is dropped if the window goes before the time is up.
  QTimer::singleShot(1800, this, [this] { maybe_tour(); });
  if (browsers::available_browsers().empty()) {
    b_start->setEnabled(false);
    // Delayed so that the window can be on screen first. If it is still hidden, chrome_missing()
    // tries again every 1.5 seconds.
    QTimer::singleShot(400, this, [this] { chrome_missing(); });
  }
}

}  // namespace app
