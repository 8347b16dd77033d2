// The main window's style sheet: its rules in order, that Qt reads all of it, and that its colours
// reach the widgets they are meant for.
#include "app/style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace {

// The rules of the design, in order: selector, then the declarations (a rule whose declarations
// run over two lines is one entry here).
const std::vector<std::pair<std::string, std::string>> kRules = {
      {"*", "font-family: 'Vazir', 'Segoe UI', 'Tahoma'; font-size: 13px; color: #e7e9ee;"},
      {"QWidget#root", "background: #14161c;"},
      {"QFrame#card", "background: #1d2028; border: 1px solid #2a2e39; border-radius: 14px;"},
      {"QLabel#h1", "font-size: 22px; font-weight: 700;"},
      {"QLabel#sub, QLabel#hint", "color: #8d94a5;"},
      {"QLabel#cap", "color: #aab0bf; font-weight: 600;"},
      {"QLineEdit, QSpinBox, QComboBox", "background: #14161c; border: 1px solid #2f3442; border-radius: 9px; padding: 8px 10px; selection-background-color: #e60023;"},
      {"QLineEdit:focus, QSpinBox:focus, QComboBox:focus", "border-color: #e60023;"},
      {"QComboBox QAbstractItemView", "background: #1d2028; selection-background-color: #e60023; border: 1px solid #2f3442;"},
      {"QPushButton", "background: #2a2e39; border: none; border-radius: 9px; padding: 8px 14px;"},
      {"QPushButton:hover", "background: #343947;"},
      {"QPushButton:disabled", "color: #6b7080; background: #22252e;"},
      {"QPushButton#primary", "background: #e60023; color: white; font-weight: 700; font-size: 15px; padding: 12px;"},
      {"QPushButton#primary:hover", "background: #ff1a3c;"},
      {"QPushButton#primary:disabled", "background: #5a1a25; color: #c9a0a8;"},
      {"QScrollArea, QWidget#body", "background: transparent; border: none;"},
      {"QScrollBar:vertical", "background: transparent; width: 10px; margin: 0;"},
      {"QScrollBar::handle:vertical", "background: #3a3f50; border-radius: 5px; min-height: 30px;"},
      {"QScrollBar::handle:vertical:hover", "background: #e60023;"},
      {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", "height: 0;"},
      {"QPushButton#tourbtn", "background: transparent; color: #ff6b81; border: 1px solid #e60023; border-radius: 8px; padding: 5px 12px; font-weight: 700;"},
      {"QPushButton#tourbtn:hover", "background: #e60023; color: white;"},
      {"QPushButton#ghost", "background: transparent; color: #aab0bf; padding: 6px 10px;"},
      {"QPushButton#ghost:hover", "color: white;"},
      {"QProgressBar", "background: #14161c; border: none; border-radius: 6px; height: 12px; text-align: center; color: transparent;"},
      {"QProgressBar::chunk", "background: #e60023; border-radius: 6px;"},
      {"QPlainTextEdit", "background: #101218; border: 1px solid #2a2e39; border-radius: 10px; padding: 8px; font-family: Consolas; font-size: 12px; color: #aab0bf;"},
      {"QMessageBox, QDialog#guide", "background: #f4f5f7;"},
      {"QMessageBox QLabel, QDialog#guide QLabel", "color: #000000;"},
      {"QMessageBox QPushButton, QDialog#guide QPushButton", "background: #dfe2e8; color: #000000; min-width: 80px;"},
      {"QMessageBox QPushButton:hover, QDialog#guide QPushButton:hover", "background: #cfd3db;"},
      {"QToolButton#help", "background: transparent; color: #e60023; border: 1.5px solid #e60023; border-radius: 11px; font-weight: 700; font-size: 12px;"},
      {"QToolButton#help:hover", "background: #e60023; color: #ffffff;"},
      {"QToolTip", "color: #000000; background: #ffffe1; border: 1px solid #999;"},
      {"QFrame#banner", "background: #3a2c10; border: 1px solid #8a6a1c; border-radius: 10px;"},
      {"QFrame#banner QLabel", "color: #ffd98a;"},
};

// After the design's rules: the menus opened over the window in its dark look.
const std::vector<std::pair<std::string, std::string>> kMenuRules = {
      {"QMenu", "background: #1d2028; border: 1px solid #2f3442; padding: 4px;"},
      {"QMenu::item", "background: transparent; color: #e7e9ee; padding: 6px 24px; border-radius: 6px;"},
      {"QMenu::item:selected", "background: #e60023; color: #ffffff;"},
      {"QMenu::item:disabled", "color: #6b7080;"},
      {"QMenu::separator", "height: 1px; background: #2f3442; margin: 4px 8px;"},
};

// The sheet read back as rules: one rule a line, a line indented by two blanks continuing the rule
// before it.
std::vector<std::pair<std::string, std::string>> rules_of(const std::string& sheet) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < sheet.size()) {
    const size_t end = sheet.find('\n', at);
    std::string line = sheet.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind("  ", 0) == 0 && !lines.empty())
      lines.back() += " " + line.substr(2);
    else if (!line.empty())
      lines.push_back(line);
    at = end == std::string::npos ? sheet.size() : end + 1;
  }
  std::vector<std::pair<std::string, std::string>> rules;
  for (const std::string& line : lines) {
    const size_t open = line.find(" { ");
    EXPECT_NE(open, std::string::npos) << line;
    EXPECT_TRUE(line.size() >= 2 && line.substr(line.size() - 2) == " }") << line;
    if (open == std::string::npos) continue;
    rules.emplace_back(line.substr(0, open), line.substr(open + 3, line.size() - open - 5));
  }
  return rules;
}

TEST(StyleSheet, TheDesignsRulesInOrder) {
  const std::string sheet(app::QSS);
  EXPECT_EQ(sheet.front(), '\n');
  EXPECT_EQ(sheet.back(), '\n');
  EXPECT_EQ(sheet.find("\n\n"), std::string::npos);
  const auto rules = rules_of(sheet);
  EXPECT_EQ(kRules.size(), 36u);
  ASSERT_EQ(rules.size(), kRules.size() + kMenuRules.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    const auto& want = i < kRules.size() ? kRules[i] : kMenuRules[i - kRules.size()];
    EXPECT_EQ(rules[i].first, want.first) << "rule " << i + 1;
    EXPECT_EQ(rules[i].second, want.second) << "rule " << i + 1;
  }
}

QStringList* g_warnings = nullptr;
void keep_warnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (g_warnings && type != QtDebugMsg && type != QtInfoMsg) g_warnings->append(msg);
}

QColor at(const QImage& img, QWidget* w, QPoint inside, QWidget* top) {
  return img.pixelColor(w->mapTo(top, inside) * img.devicePixelRatio());
}

// A small window of the widgets the sheet names, drawn offscreen.
class Styled : public ::testing::Test {
 protected:
  QWidget root;
  QFrame* card = new QFrame;
  QFrame* banner = new QFrame;
  QLabel* banner_label = new QLabel("notice");
  QPushButton* primary = new QPushButton("Start download");
  QPushButton* plain = new QPushButton("Browse");
  QProgressBar* bar = new QProgressBar;
  QPlainTextEdit* logbox = new QPlainTextEdit;
  QToolButton* help = new QToolButton;

  void SetUp() override {
    root.setObjectName("root");
    card->setObjectName("card");
    banner->setObjectName("banner");
    primary->setObjectName("primary");
    help->setObjectName("help");
    help->setText("?");
    help->setFixedSize(22, 22);
    auto* lay = new QVBoxLayout(&root);
    auto* in_card = new QVBoxLayout(card);
    in_card->setContentsMargins(16, 11, 16, 12);
    in_card->addWidget(plain);
    in_card->addWidget(help);
    lay->addWidget(card);
    auto* in_banner = new QHBoxLayout(banner);
    in_banner->addWidget(banner_label);
    lay->addWidget(banner);
    lay->addWidget(primary);
    lay->addWidget(bar);
    lay->addWidget(logbox);
    bar->setRange(0, 10);
    bar->setValue(10);
    primary->setEnabled(false);
    root.resize(500, 600);
  }
};

TEST_F(Styled, QtReadsTheWholeSheet) {
  QStringList warnings;
  g_warnings = &warnings;
  const auto old = qInstallMessageHandler(keep_warnings);
  root.setStyleSheet(QString::fromUtf8(app::QSS));
  root.show();
  QApplication::processEvents();
  (void)root.grab();
  qInstallMessageHandler(old);
  g_warnings = nullptr;
  for (const QString& w : warnings) EXPECT_FALSE(w.contains("stylesheet", Qt::CaseInsensitive)) << w.toStdString();
  // A broken sheet is noticed by the same check.
  QStringList broken_warnings;
  g_warnings = &broken_warnings;
  qInstallMessageHandler(keep_warnings);
  QWidget other;
  other.setStyleSheet("QWidget#root { background: #14161c; ");
  other.show();
  QApplication::processEvents();
  (void)other.grab();
  qInstallMessageHandler(old);
  g_warnings = nullptr;
  EXPECT_TRUE(broken_warnings.join(' ').contains("Could not parse", Qt::CaseInsensitive)) << broken_warnings.join('|').toStdString();
}

TEST_F(Styled, ColoursReachTheirWidgets) {
  root.setStyleSheet(QString::fromUtf8(app::QSS));
  root.show();
  QApplication::processEvents();
  const QImage img = root.grab().toImage();
  if (qEnvironmentVariableIsSet("BOARDLIFT_SHOTS")) img.save(qEnvironmentVariable("BOARDLIFT_SHOTS") + "/style.png");
  struct Spot {
    const char* what;
    QWidget* w;
    QPoint p;
    QColor want;
  };
  const Spot spots[] = {
      {"window ground", &root, {2, 2}, QColor("#14161c")},
      {"card ground", card, {card->width() / 2, 6}, QColor("#1d2028")},
      {"card border", card, {card->width() / 2, 0}, QColor("#2a2e39")},
      {"disabled Start keeps the red family", primary, {6, primary->height() / 2}, QColor("#5a1a25")},
      {"progress chunk", bar, {bar->width() / 2, bar->height() / 2}, QColor("#e60023")},
      {"plain button", plain, {6, plain->height() / 2}, QColor("#2a2e39")},
      {"banner ground", banner, {banner->width() - 8, banner->height() / 2}, QColor("#3a2c10")},
      {"log ground", logbox, {logbox->width() / 2, logbox->height() / 2}, QColor("#101218")},
  };
  for (const Spot& s : spots) EXPECT_EQ(at(img, s.w, s.p, &root).name(), s.want.name()) << s.what;
  // No percentage on the bar: its whole middle row is the chunk colour.
  int off = 0;
  for (int x = 8; x < bar->width() - 8; ++x)
    if (at(img, bar, {x, bar->height() / 2}, &root).name() != QColor("#e60023").name()) ++off;
  EXPECT_EQ(off, 0) << "pixels of another colour on the bar (text?)";
  // The help button is a red ring on a transparent ground: red at its edge, the card inside.
  EXPECT_EQ(at(img, help, {help->width() / 2, 1}, &root).name(), QColor("#e60023").name());
  // The disabled Start shows its own text colour, not the general disabled grey.
  EXPECT_EQ(primary->palette().color(QPalette::Disabled, QPalette::ButtonText).name(), QColor("#c9a0a8").name());
  EXPECT_EQ(banner_label->palette().color(QPalette::WindowText).name(), QColor("#ffd98a").name());
}

}  // namespace
