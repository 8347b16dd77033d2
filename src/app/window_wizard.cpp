// The helper's install, remove and reinstall actions: a question first, then one of the two
// wizards, with the window minimised while it runs. At most one wizard runs at a time: every
// entry point looks again after each question, whose event loop may have started one.
#include "app/window.h"

#include "app/window_support.h"
#include "wizard/wizard.h"

#include <QComboBox>
#include <QTimer>

namespace app {

namespace {

// The Chrome profile the wizards work in: the chooser's current one, else "Default".
QString wizard_profile(const QComboBox* c_profile) {
  const QString p = c_profile ? c_profile->currentData().toString() : QString();
  return p.isEmpty() ? QStringLiteral("Default") : p;
}

}  // namespace

bool Window::_msg(const QString& title, const QString& text, const QString& yes, const QString& no,
                  const QString& icon) {
  return dlg(title, text, {make_button(no, false), make_button(yes, true)}, icon) == 1;
}

void Window::install_help() {
  if (wizard) return;
  const int choice = dlg(tr_(QStringLiteral("choose_title")), tr_(QStringLiteral("choose_text")),
                         {make_button(tr_(QStringLiteral("wiz_cancel")), false),
                          make_button(tr_(QStringLiteral("choose_manual")), false),
                          make_button(tr_(QStringLiteral("choose_auto")), true)},
                         QStringLiteral("ask"));
  if (wizard) return;  // one was started while the question was open
  if (choice == 2) start_install(true);
  else if (choice == 1) start_install(false);
}

void Window::start_install(bool auto_mode) {
  if (wizard) return;
  // The folder is rewritten from the shipped copy; on failure the one in use stays.
  try {
    ext_dir = browsers::prepare_extension(EXT_SRC, true);
  } catch (...) {
  }
  auto* w = new wizard::InstallWizard(wizard_profile(c_profile), QString::fromStdString(ext_dir), lookup_for(lang),
                                      lang == QLatin1String("fa"), this, auto_mode);
  wizard = w;
  connect(w, &wizard::InstallWizard::finished, this, [this](bool ok) { wizard_done(ok); });
  showMinimized();
  w->start();
}

void Window::remove_help(bool then_install) {
  if (wizard) return;
  const browsers::ExtensionInfo rec = inspect();
  if (rec.state == "none") {
    dlg(tr_(QStringLiteral("remove_title")), tr_(QStringLiteral("remove_none")));
    if (then_install) install_help();
    return;
  }
  if (!then_install && !_msg(tr_(QStringLiteral("remove_title")), tr_(QStringLiteral("remove_text")),
                             tr_(QStringLiteral("wiz_close")), tr_(QStringLiteral("wiz_cancel"))))
    return;
  // The question's own event loop may have started a wizard (the install offered at a job's
  // end): at most one runs.
  if (wizard) return;
  std::optional<QString> id;
  if (rec.id) id = QString::fromStdString(*rec.id);
  auto* w = new wizard::RemoveWizard(wizard_profile(c_profile), QString::fromStdString(ext_dir), id,
                                     lookup_for(lang), lang == QLatin1String("fa"), this);
  wizard = w;
  // The install of a reinstall follows only a removal that was seen through.
  connect(w, &wizard::RemoveWizard::finished, this,
          [this, then_install](bool ok) { wizard_done(ok, then_install && ok); });
  showMinimized();
  w->start();
}

void Window::reinstall_help() {
  if (wizard) return;
  if (ext_state() == QLatin1String("none")) {
    install_help();
    return;
  }
  const bool issues = !info.issues.empty();
  const int choice = dlg(tr_(issues ? QStringLiteral("upd_title") : QStringLiteral("reinstall_title")),
                         tr_(issues ? QStringLiteral("upd_text") : QStringLiteral("reinstall_text")),
                         {make_button(tr_(QStringLiteral("wiz_cancel")), false),
                          make_button(tr_(QStringLiteral("choose_manual")), false),
                          make_button(tr_(QStringLiteral("upd_auto")), true)},
                         QStringLiteral("ask"));
  if (choice != 1 && choice != 2) return;
  if (wizard) return;  // one was started while the question was open; its mode stays as it was
  _next_auto = choice == 2;
  remove_help(true);
}

void Window::wizard_done(bool ok, bool install_next) {
  Q_UNUSED(ok);
  // It ends from inside its own signal: it goes once control is back in the event loop.
  if (wizard) wizard->deleteLater();
  wizard = nullptr;
  showNormal();
  raise();
  activateWindow();
  refresh_ext();
  if (!install_next) return;
  const std::optional<bool> mode = _next_auto;
  QTimer::singleShot(300, this, [this, mode] {
    if (mode) start_install(*mode);
    else install_help();
  });
  _next_auto.reset();
}

}  // namespace app
