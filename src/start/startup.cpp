#include "start/startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>
#include <exception>
#include <thread>

#include "platform/program_dir.h"

namespace start {

Q_LOGGING_CATEGORY(lc_start, "boardlift.start", QtWarningMsg)

namespace {

// Nanoseconds on the steady clock, which benchmarks compare with their own readings.
long long stamp() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Startup::Clock::now().time_since_epoch()).count();
}

// The error's own text, whatever was thrown.
std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    const std::string what = ex.what();
    return what.empty() ? std::string("unknown error") : what;
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

QString failure_text(const QString& lang, const QString& why) {
  if (lang == QLatin1String("en")) return QStringLiteral("Boardlift could not start.\n\n") + why;
  // The reason is the error's own text, in English as a rule: a left-to-right isolate keeps its
  // pieces and its closing full stop in their places inside the right-to-left box.
  return QStringLiteral("بوردلیفت نتوانست باز شود.\n\n") + QChar(0x2066) + why + QChar(0x2069);
}

QString failure_ok(const QString& lang) {
  return lang == QLatin1String("en") ? QStringLiteral("OK") : QStringLiteral("تأیید");
}

void report_failure(const QString& lang, const QString& why) {
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Boardlift"), failure_text(lang, why),
                              QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  // Qt's own button text has no Persian without its translations: the button speaks the box's language.
  box->button(QMessageBox::Ok)->setText(failure_ok(lang));
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (lang != QLatin1String("en")) box->setLayoutDirection(Qt::RightToLeft);
  // However the box goes (its button, Escape, the window's close), the program ends with it.
  QObject::connect(box, &QDialog::finished, qApp, [] { QCoreApplication::exit(FAILED_STATUS); });
  box->open();
  box->raise();
  box->activateWindow();
}

Startup::Startup(Load load, QString lang, QIcon icon, QString icon_png, Report report)
    : load_(std::move(load)),
      lang_(std::move(lang)),
      icon_(std::move(icon)),
      icon_png_(std::move(icon_png)),
      report_(std::move(report)),
      box_(std::make_shared<LoadBox>()) {
  timer_.setInterval(POLL_MS);
  connect(&timer_, &QTimer::timeout, this, &Startup::poll);
}

Startup::~Startup() = default;

void Startup::begin() {
  splash_ = std::make_unique<Splash>(lang_, icon_png_);
  connect(splash_.get(), &Splash::first_frame, this, [] { qCDebug(lc_start, "splash frame %lld", stamp()); });
  splash_->show();
  QCoreApplication::processEvents();
  // A window system that maps the window asynchronously (X11) exposes it a little later: wait
  // for that first frame, within bounds, so the loading never starts before the splash is seen.
  if (splash_->frames() == 0) {
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(splash_.get(), &Splash::first_frame, &wait, &QEventLoop::quit);
    bound.start(FIRST_FRAME_WAIT_MS);
    wait.exec();
  }
  frames_before_load_ = splash_->frames();

  // One-shot loader: owns a share of the box, never joined, never holds up the process's end.
  std::thread([box = box_, load = std::move(load_)] {
    try {
      if (!load) throw std::runtime_error("nothing to load");
      box->part = load();
    } catch (...) {
      box->part.reset();
      box->err = describe(std::current_exception());
    }
    box->done.store(true, std::memory_order_release);
  }).detach();

  timer_.start();
}

void Startup::poll() {
  const auto now = Clock::now();
  if (!started_) {
    started_ = now;
    qCDebug(lc_start, "first tick %lld", stamp());
  }
  if (!box_->done.load(std::memory_order_acquire)) return;
  if (now - *started_ < MIN_SPLASH) return;
  timer_.stop();  // from here on the poll never runs again: one window at most

  if (box_->err) return fail(QString::fromStdString(*box_->err));

  platform::set_app_user_model_id(APP_USER_MODEL_ID);
  try {
    win_ = box_->part->make_window ? box_->part->make_window() : nullptr;
    if (!win_) throw std::runtime_error("the main window was not built");
  } catch (...) {
    win_.reset();
    return fail(QString::fromStdString(describe(std::current_exception())));
  }
  win_->setWindowIcon(icon_);
  win_->show();
  if (win_->isVisible()) {
    win_->raise();
    win_->activateWindow();
  }
  splash_->close();
  finished_ = Clock::now();
  qCDebug(lc_start, "window shown %lld", stamp());
  emit handed_over();
}

void Startup::fail(const QString& why) {
  splash_->close();
  finished_ = Clock::now();
  qCWarning(lc_start, "start-up failed: %s", qUtf8Printable(why));
  emit failed(why);
  report_(lang_, why);
}

}  // namespace start
