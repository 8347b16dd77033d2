// The desktop outside Windows: X11 where a display can be opened (desktop_x11.cpp), else none.
#include "platform/desktop.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "platform/desktop_x11.h"

namespace platform {

Desktop& system_desktop() {
  static std::unique_ptr<Desktop> desktop = [] {
    std::unique_ptr<Desktop> x11 = x11_desktop();
    return x11 ? std::move(x11) : null_desktop();
  }();
  return *desktop;
}

std::u16string unicode_lower(std::u16string_view s) {
  // The built-in UTF-8 locale's case table, whatever the user's locale is.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    char32_t l = c;
    if (utf8) l = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    else if (c < 0x80) l = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
    if (l >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((l - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((l - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(l);
    }
  }
  return out;
}

}  // namespace platform
