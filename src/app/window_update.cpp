// The update check and download, and the about box.
#include "app/window.h"

#include "app/fetch.h"
#include "app/update.h"
#include "app/window_support.h"
#include "dialogs/web_link.h"
#include "platform/signature.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <memory>

namespace app {

namespace {

// A member of the update information counts only when it is there and not empty.
QVariant present(const QVariantMap& m, const QString& key) {
  const QVariant v = m.value(key);
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isEmpty() ? QVariant() : v;
    case QMetaType::Bool: return v.toBool() ? v : QVariant();
    case QMetaType::QVariantList: return v.toList().isEmpty() ? QVariant() : v;
    case QMetaType::QVariantMap: return v.toMap().isEmpty() ? QVariant() : v;
    default: return v.toDouble() == 0.0 ? QVariant() : v;
  }
}

// A present member that is a web address (anything else from the server is never used).
QString web_member(const QVariantMap& m, const QString& key) {
  const QVariant v = present(m, key);
  if (v.typeId() != QMetaType::QString || !is_web_link(v.toString())) return {};
  return v.toString();
}

void open_in_browser(const QString& address) { dialogs::open_web_link(address); }

}  // namespace

QString href_of(const QString& address) {
  // The fully encoded form holds no blank, line break, markup or double quote; the single quote
  // it keeps would end an attribute written in single quotes (where Qt's reader decodes no
  // entities), so it is percent-encoded too. "&" stays: within single quotes it is read as it is.
  return dialogs::web_address(address).toString(QUrl::FullyEncoded).replace(QLatin1Char('\''), QLatin1String("%27"));
}

void Window::check_update() {
  const QUrl api(api_address());
  const QByteArray agent = QByteArray("Olvenstra-") + SLUG + "/" + VERSION;
  auto* f = new Fetch([api, agent] { return update_info_request(api, agent); }, this);
  _threads.append(f);
  connect(f, &Fetch::result, this, [this](const QVariant& v) { _update_result(v); });
  f->start();
}

void Window::_update_result(const QVariant& info) {
  const QString title = tr_(QStringLiteral("update"));
  if (info.typeId() != QMetaType::QVariantMap || !present(info.toMap(), QStringLiteral("version")).isValid()) {
    dlg(title, tr_(QStringLiteral("upd_unavailable")));
    return;
  }
  const QVariantMap m = info.toMap();
  if (const QString post = web_member(m, QStringLiteral("post_url")); !post.isEmpty()) {
    cfg["post_url"] = post.toStdString();
    save_settings(cfg);
  }
  const QVariant version = m.value(QStringLiteral("version"));
  if (version.typeId() != QMetaType::QString) {
    dlg(title, tr_(QStringLiteral("upd_unavailable")));
    return;
  }
  if (!version_less(vtuple(QString::fromLatin1(VERSION)), vtuple(version.toString()))) {
    dlg(title, fill(tr_(QStringLiteral("upd_none")), {{QStringLiteral("v"), QString::fromLatin1(VERSION)}}),
        QStringLiteral("ok"));
    return;
  }
  const int answer = dlg(title,
                         fill(tr_(QStringLiteral("upd_new")), {{QStringLiteral("new"), escape_rich(version.toString())},
                                                               {QStringLiteral("cur"), QString::fromLatin1(VERSION)}}),
                         {make_button(tr_(QStringLiteral("wiz_cancel")), false), make_button(title, true)},
                         QStringLiteral("ask"));
  if (answer != 1) return;

  QString address = web_member(m, QStringLiteral("download_url"));
  if (address.isEmpty()) address = web_member(m, QStringLiteral("post_url"));
  if (address.isEmpty()) address = QString::fromUtf8(meta::PRODUCT_URL);
  // Only a file over https is downloaded here; anything else is the browser's to fetch or show.
  if (!is_update_file(address) || !address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
    open_in_browser(address);
    return;
  }
  // Each accepted offer saves into a folder of its own: a second one never replaces the first's file.
  const QString folder = QDir::tempPath();
  auto* f = new Fetch([address, folder] { return QVariant(download_update_apart(address, folder)); }, this);
  _threads.append(f);
  connect(f, &Fetch::result, this, [this, address](const QVariant& p) { opened(p, address); });
  f->start();
}

void Window::opened(const QVariant& p, const QString& address) {
  if (!p.isValid()) {
    open_in_browser(address);  // the browser fetches the file itself
    return;
  }
  const QString path = p.toString();
  const bool program = path.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive);
  // The file is held from before its check until it has been started or its folder shown, so
  // that the bytes started are the bytes checked, however long the box stays open.
  auto held = std::make_shared<platform::HeldFile>(path.toStdString());
  // What the signature says of the file, on the GUI thread once it is known.
  auto go_on = [this, path, program, held](platform::Signature sig) {
    const QString folder = QFileInfo(path).absolutePath();
    if (program && sig == platform::Signature::valid) {
      dlg(tr_(QStringLiteral("update")), tr_(QStringLiteral("upd_downloaded")), QStringLiteral("ok"));
      QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      held->release();
      return;
    }
    if (!program && sig == platform::Signature::unsupported && update_shell_opens()) {
      // an archive is opened (shown by the file manager), never run
      dlg(tr_(QStringLiteral("update")), tr_(QStringLiteral("upd_downloaded")), QStringLiteral("ok"));
      QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      held->release();
      return;
    }
    held->release();
    // Nothing that could not be checked is started: its folder is shown instead.
    const QString key = program && sig == platform::Signature::invalid ? QStringLiteral("upd_unsigned")
                                                                        : QStringLiteral("upd_saved");
    dlg(tr_(QStringLiteral("update")),
        fill(tr_(key), {{QStringLiteral("path"), escape_rich(QDir::toNativeSeparators(path))}}),
        QStringLiteral("warn"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  };
  if (!program) {
    go_on(platform::Signature::unsupported);
    return;
  }
  // The check can wait on the certificates' revocation servers: never on the GUI thread.
  const std::string file = path.toStdString();
  auto* f = new Fetch(
      [held, file] { return QVariant(static_cast<int>(update_signature(*held, file, meta::PUBLISHER))); }, this);
  _threads.append(f);
  connect(f, &Fetch::result, this, [go_on](const QVariant& sig) {
    go_on(sig.isValid() ? static_cast<platform::Signature>(sig.toInt()) : platform::Signature::invalid);
  });
  f->start();
}

void Window::about() {
  dlg(tr_(QStringLiteral("about")),
      fill(tr_(QStringLiteral("about_text")), {{QStringLiteral("v"), QString::fromLatin1(VERSION)}}));
}

}  // namespace app
