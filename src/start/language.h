// The splash's language, guessed from the system before the translation table exists.
#pragma once

#include <QString>

namespace start {

// "fa" when the locale name (language_COUNTRY) begins with "fa", or when a time-zone name
// contains "iran" or "tehran", letter case ignored; "en" otherwise.
QString splash_language_from(const QString& locale_name, const QString& standard_zone,
                             const QString& daylight_zone);

// The guess for this system: its default locale and its local time zone's standard and
// daylight names. Any failure gives "en".
QString splash_language();

}  // namespace start
