// What the window does with a download job: the form's checks, the start and the stop, the
// progress shown while it runs, the summary at its end and the review prompt after a few jobs.
#include "app/window.h"

#include "app/service_domains.h"

#include "app/window_support.h"
#include "platform/full_path.h"
#include "video_dl/net.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace app {

bool is_service_link(const QString& link) {
  QString text = link.trimmed();
  static const QRegularExpression has_scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (!has_scheme.match(text).hasMatch()) text = QStringLiteral("https://") + text;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  // The service's links carry no user name or password; one that does is someone else's link.
  if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) return false;
  QString host = url.host().toLower();
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  for (const char* d : SERVICE_DOMAINS) {
    const QLatin1String domain(d);
    if (host == domain || (host.endsWith(domain) && host.at(host.size() - domain.size() - 1) == QLatin1Char('.')))
      return true;
  }
  return false;
}

QString escape_rich(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString proxy_problem(const QString& text) {
  const std::optional<std::string> normal = video_dl::normalize_proxy(latin_digits(text).toStdString());
  if (!normal) return QStringLiteral("err_proxy");
  const QString url = QString::fromStdString(*normal);
  const qsizetype sep = url.indexOf(QLatin1String("://"));
  // The kinds of proxy every download can go through (libcurl's names).
  static const QStringList kinds = {QStringLiteral("http"),   QStringLiteral("https"),   QStringLiteral("socks4"),
                                    QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
  if (!kinds.contains(url.left(sep).toLower())) return QStringLiteral("err_proxy_scheme");
  QString authority = url.mid(sep + 3);
  const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  if (end >= 0) authority.truncate(end);
  authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);  // a user name and password may lead
  QString host, port;
  bool has_port = false;
  if (authority.startsWith(QLatin1Char('['))) {
    const qsizetype close = authority.indexOf(QLatin1Char(']'));
    if (close < 0) return QStringLiteral("err_proxy_host");
    host = authority.mid(1, close - 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty() && !after.startsWith(QLatin1Char(':'))) return QStringLiteral("err_proxy_host");
    has_port = !after.isEmpty();
    port = after.mid(1);
  } else {
    const qsizetype colons = authority.count(QLatin1Char(':'));
    if (colons > 1) return QStringLiteral("err_proxy_host");
    host = authority.section(QLatin1Char(':'), 0, 0);
    has_port = colons == 1;
    port = authority.section(QLatin1Char(':'), 1);
  }
  QUrl check;
  check.setScheme(QStringLiteral("http"));
  check.setHost(host, QUrl::StrictMode);
  if (host.isEmpty() || !check.isValid() || check.host().isEmpty()) return QStringLiteral("err_proxy_host");
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!has_port || !digits.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535)
    return QStringLiteral("err_proxy_port");
  return QString();
}

QString full_folder(const QString& folder) {
#ifndef _WIN32
  // "~" is the home folder, as a shell reads it.
  if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
    return QDir::cleanPath(QDir::homePath() + folder.mid(1));
#endif
  // Qt's own test lets "C:x", "C:" and "\x" pass on Windows, each of them relative to a current
  // folder, and a resource path (":/x") everywhere.
  return platform::is_full_path(folder.toStdString()) ? folder : QString();
}

// The helper is loaded, switched on and up to date in the profile: a job can count on it.
static bool helper_ready(const browsers::ExtensionInfo& rec) { return rec.state == "enabled" && rec.issues.empty(); }

bool is_web_link(const QString& text) {
  const QUrl u(text.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

bool Window::running() const { return worker && worker->isRunning(); }

void Window::show_window() {
  showNormal();
  raise();
  activateWindow();
}

void Window::toggle_run() {
  // A job whose done has arrived may still be returning from its thread: let it end, so that a
  // click right after the summary starts the next job instead of stopping a finished one.
  if (worker && _job_done && worker->isRunning()) worker->wait();
  // The job's thread has ended but its done has not been taken yet, so the button still reads
  // "Stop": the done is taken now (its summary and what follows it), and no job starts.
  if (worker && !_job_done && !worker->isRunning()) {
    QCoreApplication::sendPostedEvents(worker.get(), QEvent::MetaCall);
    return;
  }
  if (running()) {
    // The second click of a double click on Start does not stop the job the first one started.
    if (_job_started.isValid() && _job_started.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
      return;
    worker->stop();
    stopping = true;
    b_start->setEnabled(false);
    bar->setRange(0, 1);
    bar->setValue(0);
    log(tr_("log_stopping"));
    return;
  }
  const QString url = e_url->text().trimmed();
  QString folder = e_folder->text().trimmed();
  if (!is_service_link(url)) {
    dlg(tr_("err_title"), tr_("err_url"), QStringLiteral("warn"));
    return;
  }
  if (folder.isEmpty()) {
    dlg(tr_("err_title"), tr_("err_folder"), QStringLiteral("warn"));
    return;
  }
  // A relative folder would land under whatever folder the program was started from.
  const QString full = full_folder(folder);
  if (full.isEmpty()) {
    dlg(tr_("err_title"), fill(tr_("err_folder_relative"), {{QStringLiteral("path"), escape_rich(folder)}}),
        QStringLiteral("warn"));
    return;
  }
  if (full != folder) {
    folder = full;
    e_folder->setText(folder);  // the box shows where the files go
  }
  if (browsers::available_browsers().empty()) {
    chrome_missing();
    return;
  }
  if (!apply_net()) return;
  const browsers::ExtensionInfo found = inspect();
  if (found.state == "none") {
    install_help();
    return;
  }
  if (found.state == "disabled" || !found.issues.empty()) {
    // The details are file names and paths from the user's disk: escaped for the rich text.
    browsers::ExtensionInfo shown = found;
    for (auto& issue : shown.issues) issue.detail = escape_rich(QString::fromStdString(issue.detail)).toStdString();
    const QStringList lines = issue_lines(shown);
    if (!lines.isEmpty()) {
      const QString text = fill(tr_("blocked_text"), {{QStringLiteral("list"), lines.join(QStringLiteral("<br>"))}});
      if (_msg(tr_("blocked_title"), text, tr_("blocked_yes"), tr_("blocked_no"), QStringLiteral("warn")))
        remove_help(true);
    } else {
      start_install(false);
    }
    return;
  }
  save_form();
  _job_update();  // anything a finished job still sent goes before the log is cleared
  logbox->clear();
  set_stats(0, 0, 0);
  const int limit = s_limit->value();
  bar->setRange(0, limit);
  bar->setValue(0);
  bridge::Translate job_tr = lookup_for(lang);
  QString profile = c_profile->currentData().toString();
  if (profile.isEmpty()) profile = QStringLiteral("Default");
  // The new job gets a feed of its own: the replaced job's downloads that end late (after its
  // done) report into the old feed, which no longer reaches the window.
  {
    std::lock_guard<std::mutex> hold(_feed->m);
    _feed->window = nullptr;
  }
  _feed = std::make_shared<JobFeed>();
  _feed->window = this;
  // The finished job (if any) is replaced; its thread has ended (see above).
  worker = std::make_unique<bridge::ExtWorker>(url, folder, c_content->currentData().toString(), limit,
                                               double(s_delay->value()), job_tr, QStringLiteral("chrome"), profile,
                                               nullptr, c_mode->currentData().toString());
  bridge::ExtWorker* w = worker.get();
  // When the helper never asks for the job, the job looks again whether it is active in the
  // profile: then the page is what did not load, and no install is offered.
  w->helper_active = [p = profile.toStdString(), dir = ext_dir] {
    return helper_ready(browsers::inspect_extension("chrome", p, dir, EXT_SRC));
  };
  // The job's lines, counters and progress are taken on its own threads and shown a moment
  // later, in one go (see _log_later).
  // The feed is shared with the job's threads, so that a job left running at quit never
  // writes into a window that has gone.
  const std::shared_ptr<JobFeed> feed = _feed;
  connect(w, &bridge::ExtWorker::log, w, [feed](const QString& s) { feed_line(*feed, s); }, Qt::DirectConnection);
  stopping = false;
  connect(w, &bridge::ExtWorker::progress, w, [feed](int h, int l) { feed_progress(*feed, h, l); },
          Qt::DirectConnection);
  connect(w, &bridge::ExtWorker::stats, w, [feed](int a, int b, int c) { feed_stats(*feed, a, b, c); },
          Qt::DirectConnection);
  // A replaced job's notice or done can still be queued when the next job has started: only the
  // current job's are taken. They are queued on the job's own object, where a click can take
  // them out of turn (see above).
  const unsigned serial = ++_job_serial;
  connect(w, &bridge::ExtWorker::human, w, [this, serial](const QString& reason) {
    if (serial == _job_serial) on_human(reason);
  });
  connect(w, &bridge::ExtWorker::done, w, [this, serial](const bridge::JobSummary& st) {
    if (serial == _job_serial) on_done(st);
  });
  b_start->setText(tr_("stop"));
  _job_done = false;
  w->start();
  _job_started.start();
  if (c_mode->currentData().toString() == QLatin1String("background") && ck_tray->isChecked()) hide_to_tray(true);
}

void Window::stop_from_tray() {
  if (!running() || _job_done) return;
  _job_started.invalidate();  // the tray's entry is never the second click on Start
  toggle_run();
}

void Window::chrome_missing() {
  if (!isVisible()) {
    QPointer<Window> self(this);
    QTimer::singleShot(1500, this, [self] {
      if (self) self->chrome_missing();
    });
    return;
  }
  dlg(tr_("chrome_missing_title"), tr_("chrome_missing"), QStringLiteral("warn"));
}

void Window::save_form() {
  cfg["url"] = e_url->text().trimmed().toStdString();
  cfg["folder"] = e_folder->text().trimmed().toStdString();
  cfg["limit"] = s_limit->value();
  cfg["delay"] = s_delay->value();
  cfg["lang"] = lang.toStdString();
  cfg["content"] = c_content->currentData().toString().toStdString();
  cfg["mode"] = c_mode->currentData().toString().toStdString();
  cfg["hide_tray"] = ck_tray->isChecked();
  cfg["proxy_mode"] = c_proxy->currentData().toString().toStdString();
  cfg["proxy_custom"] = e_proxy->text().trimmed().toStdString();
  cfg["browser"] = "chrome";
  nlohmann::ordered_json profile = nlohmann::ordered_json::object();
  if (auto it = cfg.find("profile"); it != cfg.end() && it->is_object()) profile = *it;
  const QString chosen = c_profile->currentData().toString();
  if (!chosen.isEmpty()) profile["chrome"] = chosen.toStdString();
  cfg["profile"] = profile;
  save_settings(cfg);
}

bool Window::apply_net() {
  video_dl::NET.mode = c_proxy->currentData().toString().toStdString();
  // The digits as the downloads read them, whichever keyboard typed them.
  video_dl::NET.custom = latin_digits(e_proxy->text()).toStdString();
  if (video_dl::NET.mode != "custom") return true;
  const QString problem = proxy_problem(e_proxy->text());
  if (problem == QLatin1String("err_proxy")) {
    dlg(tr_("err_title"), tr_("err_proxy"), QStringLiteral("warn"));
    return false;
  }
  if (!problem.isEmpty()) {
    // Every download would fail through it: the message names what is wrong.
    dlg(tr_("err_title"), fill(tr_(problem), {{QStringLiteral("proxy"), escape_rich(e_proxy->text().trimmed())}}),
        QStringLiteral("warn"));
    return false;
  }
  return true;
}

void Window::browse() {
  QString start = e_folder->text();
  if (start.isEmpty()) start = QDir::homePath();
  // The picker is drawn by the system, not by the window's dark sheet (whose light text would
  // stand on the picker's light ground where Qt draws it itself, as on Linux): it is no child
  // of the window, but stays over it and blocks it while it is open.
  QFileDialog picker(nullptr, tr_("folder_label"), start);
  picker.setFileMode(QFileDialog::Directory);
  picker.setOption(QFileDialog::ShowDirsOnly, true);
  picker.setWindowModality(Qt::ApplicationModal);
  picker.setLayoutDirection(layoutDirection());
  picker.winId();  // its window, so that it can be tied to ours
  if (picker.windowHandle() && windowHandle()) picker.windowHandle()->setTransientParent(windowHandle());
  if (picker.exec() != QDialog::Accepted) return;
  const QList<QUrl> urls = picker.selectedUrls();
  const QString chosen = urls.isEmpty() ? QString() : urls.first().toLocalFile();
  if (!chosen.isEmpty()) e_folder->setText(chosen);
}

void Window::open_folder() {
  const QString folder = e_folder->text();
  if (folder.isEmpty()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void Window::log(const QString& s) {
  _job_update();  // the job's lines so far come first
  logbox->appendPlainText(s);
}

// A job reports every pin from its own threads, thousands a second on a fast connection. So that
// the GUI thread never spends a long moment on such a flood, the lines, counters and progress
// are gathered under a lock (at most the 1500 lines the log box keeps) and shown together a
// moment later: one queued call, then one timer, whatever the number of reports.
namespace {

// Asks the window, once until it has shown what came, to show the feed a moment later. Called
// with the feed's lock held, so that a window being destroyed (which clears `window` under the
// same lock first) never receives a call: what was posted before goes with the window.
void wake_window(Window::JobFeed& f) {
  if (f.posted || !f.window) return;
  f.posted = true;
  Window* w = f.window;
  QMetaObject::invokeMethod(
      w,
      [w] {
        if (!w->_job_timer) {
          w->_job_timer = new QTimer(w);
          w->_job_timer->setSingleShot(true);
          QObject::connect(w->_job_timer, &QTimer::timeout, w, [w] { w->_job_update(); });
        }
        if (!w->_job_timer->isActive()) w->_job_timer->start(30);
      },
      Qt::QueuedConnection);
}

}  // namespace

void Window::feed_line(JobFeed& f, const QString& s) {
  std::lock_guard<std::mutex> hold(f.m);
  f.lines.push_back(s);
  while (f.lines.size() > 1500) f.lines.pop_front();
  wake_window(f);
}

void Window::feed_stats(JobFeed& f, int ok, int sk, int fl) {
  std::lock_guard<std::mutex> hold(f.m);
  f.stats = std::vector<int>{ok, sk, fl};
  wake_window(f);
}

void Window::feed_progress(JobFeed& f, int h, int l) {
  std::lock_guard<std::mutex> hold(f.m);
  f.progress = std::make_pair(h, l);
  wake_window(f);
}

void Window::_log_later(const QString& s) { feed_line(*_feed, s); }

void Window::_job_update() {
  if (_job_timer) _job_timer->stop();
  QStringList lines;
  std::optional<std::vector<int>> stats;
  std::optional<std::pair<int, int>> progress;
  {
    std::lock_guard<std::mutex> hold(_feed->m);
    lines.swap(_feed->lines);
    stats.swap(_feed->stats);
    progress.swap(_feed->progress);
    _feed->posted = false;
  }
  if (!lines.isEmpty()) logbox->appendPlainText(lines.join(QLatin1Char('\n')));
  if (stats) set_stats((*stats)[0], (*stats)[1], (*stats)[2]);
  if (progress) on_progress(progress->first, progress->second);
}

void Window::set_stats(int ok, int sk, int fl) {
  _stats = {ok, sk, fl};
  const QString gap = QStringLiteral("    ");
  l_stats->setText(tr_("ok") + QStringLiteral(": ") + QString::number(ok) + gap + tr_("skipped") +
                   QStringLiteral(": ") + QString::number(sk) + gap + tr_("failed") + QStringLiteral(": ") +
                   QString::number(fl));
}

void Window::on_progress(int h, int l) {
  if (stopping || !running()) return;
  bar->setRange(0, l);
  if (l != 0) bar->setValue(h);
}

void Window::on_human(const QString& reason) {
  if (reason == QLatin1String("bg")) {
    log(tr_("bg_log_started"));
    banner->hide();
  } else if (reason == QLatin1String("fallback")) {
    log(tr_("bg_fallback_log"));
    show_window();
    l_banner->setText(tr_("bg_fallback_log"));
    banner->show();
  } else if (reason == QLatin1String("hidden")) {
    l_banner->setText(tr_("human_hidden"));
    banner->show();
  } else {
    banner->hide();
  }
}

QString Window::human_size(double n) {
  static const char* const units[] = {"B", "KB", "MB", "GB"};
  const QChar lrm(0x200E);
  for (int u = 0;; ++u) {
    if (n < 1024 || u == 3) {
      const QString num = u == 0 ? QString::number(n, 'f', 0) : QString::number(n, 'f', 1);
      return lrm + num + QLatin1Char(' ') + QLatin1String(units[u]) + lrm;
    }
    n /= 1024.0;
  }
}

void Window::on_done(const bridge::JobSummary& st) {
  _job_update();
  _job_done = true;
  _job_started.invalidate();
  // Nothing was saved and something failed, or the job could not start: told as a failure,
  // never as a finished job.
  const bool nothing_saved = !st.login_needed && !st.no_ext && st.ok == 0 && (st.error || st.failed > 0);
  if (!isVisible()) {
    show_window();
    if (tray) {
      try {
        if (nothing_saved || st.no_ext)
          tray->showMessage(tr_("tray_title"), tr_("sum_fail_title"), QSystemTrayIcon::Warning, 9000);
        else
          tray->showMessage(tr_("tray_title"),
                            fill(tr_("tray_done"), {{QStringLiteral("images"), QString::number(st.images)},
                                                    {QStringLiteral("videos"), QString::number(st.videos)},
                                                    {QStringLiteral("size"), human_size(double(st.bytes))}}),
                            QSystemTrayIcon::Information, 9000);
      } catch (...) {
      }
    }
  }
  stopping = false;
  banner->hide();
  b_start->setEnabled(true);
  b_start->setText(tr_("start"));
  bar->setRange(0, 1);
  // Full only for a job that ran to its end: not after a stop, a failure, or a helper that never
  // asked for the job.
  bar->setValue(st.stopped || nothing_saved || st.no_ext ? 0 : 1);
  if (st.stopped && !st.login_needed) log(tr_("log_stopped"));
  log(fill(tr_("log_finished"), {{QStringLiteral("ok"), QString::number(st.ok)},
                                 {QStringLiteral("skipped"), QString::number(st.skipped)},
                                 {QStringLiteral("failed"), QString::number(st.failed)}}));
  if (st.login_needed) {
    dlg(tr_("login_needed_title"), tr_("login_needed"), QStringLiteral("warn"));
    return;
  }
  if (nothing_saved) {
    log(tr_("sum_fail_log"));
    if (!st.start_failure.isEmpty()) {  // Chrome ended at once: told by what it said
      dlg(tr_("no_start_title"),
          fill(tr_("no_start_text"), {{QStringLiteral("reason"), escape_rich(st.start_failure)}}),
          QStringLiteral("warn"));
      return;
    }
    const QString text = st.ok || st.skipped || st.failed
                             ? fill(tr_("sum_fail_pins"), {{QStringLiteral("failed"), QString::number(st.failed)},
                                                           {QStringLiteral("skipped"), QString::number(st.skipped)}})
                             : tr_("sum_fail_start");
    dlg(tr_("sum_fail_title"), text, QStringLiteral("warn"));
    return;  // nothing saved: no run to count
  }
  if (!st.no_ext && (st.ok || st.skipped || st.failed)) {
    const Fill values = {{QStringLiteral("images"), QString::number(st.images)},
                         {QStringLiteral("videos"), QString::number(st.videos)},
                         {QStringLiteral("size"), human_size(double(st.bytes))},
                         {QStringLiteral("skipped"), QString::number(st.skipped)},
                         {QStringLiteral("failed"), QString::number(st.failed)}};
    const QString text = fill(tr_("sum_text"), values);
    log(fill(tr_("sum_log"), values));
    dlg(st.stopped ? tr_("sum_stopped") : tr_("sum_done"), text,
        st.stopped ? QStringLiteral("info") : QStringLiteral("ok"));
  }
  if (st.no_ext) {
    // The helper never asked for the job. When a fresh look finds it active in the profile, the
    // page is what did not load or answer (no connection, the site blocked, a proxy or VPN
    // off): that is said, and no install is offered.
    if (helper_ready(inspect())) {
      dlg(tr_("no_page_title"), tr_("no_page_text"), QStringLiteral("warn"));
      return;
    }
    install_help();
    return;
  }
  if (st.ok > 0) {
    cfg["runs"] = cfg_int(cfg, "runs") + 1;
    save_settings(cfg);
    maybe_review();
  }
}

void Window::maybe_review() {
  if (cfg_flag(cfg, "reviewed")) return;
  if (cfg_int(cfg, "runs") < cfg_int(cfg, "review_due")) return;
  QString link = cfg_text(cfg, "post_url");
  // Only a web address goes into the prompt's link; anything else gives the product page.
  if (!is_web_link(link)) link = QString::fromUtf8(meta::PRODUCT_URL);
  const QString text = fill(tr_("rv_text"), {{QStringLiteral("url"), href_of(link)}});
  const int r = dlg(tr_("rv_title"), text, {make_button(tr_("rv_later"), false), make_button(tr_("rv_done"), true)},
                    QStringLiteral("ask"));
  if (r == 1)
    cfg["reviewed"] = true;
  else
    cfg["review_due"] = cfg_int(cfg, "runs") + 3;
  save_settings(cfg);
}

}  // namespace app
