/*
 * Turns link text into a URL and hands it to the desktop only when it passes the check for a web
 * address.
 */
#include "dialogs/web_link.h"

#include <QDesktopServices>

namespace dialogs {

bool is_web_address(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

QUrl web_address(const QString& address) { return QUrl(address.trimmed(), QUrl::StrictMode); }

bool open_web_link(const QString& address) {
  const QUrl url = web_address(address);
  if (!is_web_address(url)) return false;
  // The result of openUrl is not used, so true says nothing about a browser having opened.
  QDesktopServices::openUrl(url);
  return true;
}

}  // namespace dialogs
