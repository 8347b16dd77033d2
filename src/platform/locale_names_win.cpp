#include "platform/locale_names.h"

#include <windows.h>

#include "platform/wide_text_win.h"

#include <cwchar>
#include <string>
#include <vector>

namespace platform {

namespace {

// One English name of the user default locale, or empty.
std::string locale_info(LCTYPE what) {
  wchar_t buf[LOCALE_NAME_MAX_LENGTH * 2] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buf, static_cast<int>(std::size(buf))) <= 0) return {};
  return narrow(buf);
}

}  // namespace

std::string c_locale_name() {
  // The C runtime names the user's default locale "Language_Country" by these English names.
  const std::string language = locale_info(LOCALE_SENGLISHLANGUAGENAME);
  if (language.empty()) return {};
  const std::string country = locale_info(LOCALE_SENGLISHCOUNTRYNAME);
  return country.empty() ? language : language + "_" + country;
}

std::optional<std::string> time_zone_names() {
  TIME_ZONE_INFORMATION tz{};
  const DWORD now = GetTimeZoneInformation(&tz);
  if (now == TIME_ZONE_ID_INVALID) return std::nullopt;
  std::string text = narrow(tz.StandardName) + " " + narrow(tz.DaylightName);
  text += " ";
  text += narrow(now == TIME_ZONE_ID_DAYLIGHT ? tz.DaylightName : tz.StandardName);
  return text;
}

std::vector<std::string> display_languages() {
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) return {};
  std::wstring buf(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &size)) return {};
  // A list of zero-ended names, ended by an empty one.
  std::vector<std::string> out;
  for (const wchar_t* p = buf.c_str(); *p; p += std::wcslen(p) + 1) out.push_back(narrow(p));
  return out;
}

}  // namespace platform
