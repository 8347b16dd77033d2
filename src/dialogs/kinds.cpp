/*
 * Holds the message box's fixed look as data: a table from kind name to badge glyph and colours, a
 * lookup that falls back to one row, and the style sheet text. The table and the sheet are built
 * during static initialisation, so another file's static initialiser must not rely on them being
 * ready.
 */
#include "dialogs/kinds.h"

namespace dialogs {

const std::map<QString, Kind> KINDS = {
    {QStringLiteral("info"), {QStringLiteral("i"), QStringLiteral("#2f7bff"), QStringLiteral("#e8f0ff")}},
    {QStringLiteral("ask"), {QStringLiteral("?"), QStringLiteral("#2f7bff"), QStringLiteral("#e8f0ff")}},
    {QStringLiteral("warn"), {QStringLiteral("!"), QStringLiteral("#e68a00"), QStringLiteral("#fff1d9")}},
    {QStringLiteral("error"), {QString(QChar(0x00D7)), QStringLiteral("#e60023"), QStringLiteral("#ffe5e9")}},
    {QStringLiteral("ok"), {QString(QChar(0x2713)), QStringLiteral("#1fa35c"), QStringLiteral("#ddf6e8")}},
};

// The match is exact, letter case included: "Warn" gets the "info" row. The reference points into
// KINDS itself, so it stays good until the program's statics are destroyed.
const Kind& kind_of(const QString& kind) {
  auto it = KINDS.find(kind);
  return it != KINDS.end() ? it->second : KINDS.at(QStringLiteral("info"));
}

// Each rule: the selector, a blank, then the properties in braces, each written as name,
// colon, blank, value, semicolon.
const QString STYLE = QStringLiteral(
    "\n"
    "QDialog {background: #ffffff;}\n"
    "QFrame#card {background: #ffffff;border-radius: 22px;}\n"
    "QLabel {background: transparent;color: #000000;}\n"
    "QLabel#title {font-size: 18px;font-weight: 700;color: #000000;}\n"
    "QLabel#body {font-size: 14px;color: #000000;}\n"
    "QPushButton {background: #eceef2;color: #000000;border: none;border-radius: 12px;"
    "padding: 11px 20px;font-size: 14px;}\n"
    "QPushButton:hover {background: #dcdfe6;}\n"
    "QPushButton#primary {background: #e60023;color: #ffffff;font-weight: 700;}\n"
    "QPushButton#primary:hover {background: #ff1a3c;}\n");

}  // namespace dialogs
