// The picture task's two constants: the size segment of a media URL path, and the picture
// extensions tried in turn.
#pragma once

#include <QRegularExpression>

#include <array>
#include <string>

namespace bridge {

// A path segment of digits, "x" and optional digits, with the slashes on both sides ("/236x/").
inline const QRegularExpression SIZE_RE(QStringLiteral("/\\d+x(?:\\d+)?/"),
                                        QRegularExpression::UseUnicodePropertiesOption);

inline const std::array<std::string, 4> IMG_EXTS = {".jpg", ".png", ".webp", ".gif"};

}  // namespace bridge
