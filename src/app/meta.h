// The product facts and the constants the main window's parts share.
//
// The vendor's web site, the product page and the name that signs the vendor's programs are
// build settings (BOARDLIFT_SITE, BOARDLIFT_PRODUCT_URL and BOARDLIFT_PUBLISHER in CMake);
// everything else is fixed here.
#pragma once

#include "app/meta_build.h"  // generated: BOARDLIFT_SITE_TEXT, BOARDLIFT_PRODUCT_URL_TEXT, ...

#include <QString>

#include <string>

#define BOARDLIFT_APP_SLUG_TEXT "boardlift"
#define BOARDLIFT_VERSION_TEXT "1.3.0"

namespace app {

namespace meta {
inline constexpr char APP_SLUG[] = BOARDLIFT_APP_SLUG_TEXT;
inline constexpr char VERSION[] = BOARDLIFT_VERSION_TEXT;
// The product's page on the vendor's web site.
inline constexpr char PRODUCT_URL[] = BOARDLIFT_PRODUCT_URL_TEXT;
// The common name in the vendor's code-signing certificate: a downloaded update is started only
// when its signature checks out and names this signer.
inline constexpr char PUBLISHER[] = BOARDLIFT_PUBLISHER_TEXT;
}  // namespace meta

inline constexpr char VERSION[] = BOARDLIFT_VERSION_TEXT;
inline constexpr char SLUG[] = BOARDLIFT_APP_SLUG_TEXT;
// The vendor's web site: scheme and host, no path and no closing "/".
inline constexpr char SITE[] = BOARDLIFT_SITE_TEXT;
// The update-information address.
inline constexpr char API[] = BOARDLIFT_SITE_TEXT "/wp-json/olvenstra/v1/app/" BOARDLIFT_APP_SLUG_TEXT;

// The program's folder (the running executable's, absolute, links resolved) and the shipped
// helper-extension files in it (UTF-8). Worked out once, when first used; not for use from other
// files' static initialisers.
extern const std::string& BASE;
extern const std::string& EXT_SRC;

// The update-information address the program asks: API, unless a test has pointed it at a local
// server. Only code compiled into a test calls set_api_for_tests; nothing read from the user's
// environment or files can change the address.
QString api_address();
void set_api_for_tests(const QString& address);

}  // namespace app
