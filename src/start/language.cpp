/*
 * Guesses the language in two steps: splash_language collects the locale and zone names from Qt,
 * and splash_language_from decides from those strings alone. A Persian locale settles it;
 * otherwise the zone names are searched.
 */
#include "start/language.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <exception>

namespace start {

QString splash_language_from(const QString& locale_name, const QString& standard_zone,
                             const QString& daylight_zone) {
  if (locale_name.toLower().startsWith(QLatin1String("fa"))) return QStringLiteral("fa");
  const QString zones = (standard_zone + QLatin1Char(' ') + daylight_zone).toLower();
  if (zones.contains(QLatin1String("iran")) || zones.contains(QLatin1String("tehran")))
    return QStringLiteral("fa");
  return QStringLiteral("en");
}

QString splash_language() {
  try {
    const QString locale = QLocale::system().name();  // "fa_IR"; "C" when no locale is set
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QString standard, daylight;
    // With no valid zone both names stay empty, and the locale alone decides.
    if (zone.isValid()) {
      // The C locale asks for English zone names, which the search for "iran" needs whatever
      // language the system uses.
      standard = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale::c());
      daylight = zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName, QLocale::c());
      // A zone known by its place rather than its name ("Asia/Tehran") counts as well.
      standard += QLatin1Char(' ') + QString::fromUtf8(zone.id());
    }
    return splash_language_from(locale, standard, daylight);
  } catch (const std::exception&) {
    return QStringLiteral("en");
  } catch (...) {
    return QStringLiteral("en");
  }
}

}  // namespace start
