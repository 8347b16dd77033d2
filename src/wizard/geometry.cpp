// Where the install wizard's hole, card and clicks go: Chrome's window measured in physical
// pixels, the overlay and the card placed in logical ones. Chrome's page cannot be read from
// outside, so its two controls are found at fixed offsets from the page's corners, scaled by the
// DPI of Chrome's window.
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "spotlight/spotlight.h"
#include "wizard/wizard.h"

namespace wizard {

namespace {

int cut(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

namespace geom {

QRect to_logical(const ScreenRect& r, double k) {
  return QRect(cut(r.left / k), cut(r.top / k), cut((r.right - r.left) / k), cut((r.bottom - r.top) / k));
}

ScreenRect page(const ScreenRect& win, const std::optional<ScreenRect>& measured, double s) {
  if (measured && measured->top >= win.top + 40 * s) return *measured;
  return {win.left + cut(8 * s), win.top + cut(87 * s), win.right - cut(8 * s), win.bottom - cut(8 * s)};
}

ScreenRect hole(const QString& which, const ScreenRect& pg, double s) {
  if (which == QLatin1String("dev"))
    return {pg.right - cut(205 * s), pg.top + cut(4 * s), pg.right - cut(4 * s), pg.top + cut(54 * s)};
  return {pg.left + cut(12 * s), pg.top + cut(58 * s), pg.left + cut(158 * s), pg.top + cut(110 * s)};
}

QPoint card_at(const QString& which, const QRect& hole, const QRect& area, int cw) {
  const int y = hole.bottom() + 22;
  int x = which == QLatin1String("dev") ? hole.right() - cw : hole.left();
  x = std::max(area.left() + 10, std::min(x, area.right() - cw - 10));
  return {x, y};
}

QPoint centred(const QRect& win, int cw, double frac) {
  return {win.center().x() - cw / 2, win.top() + cut(win.height() * frac)};
}

QPoint centred_physical(const ScreenRect& win, double k, int cw, double frac) {
  return {cut((win.left + win.right) / 2.0 / k) - cw / 2, cut(win.top / k + ((win.bottom - win.top) / k) * frac)};
}

std::pair<double, double> click_point(const QString& which, const ScreenRect& pg, double s) {
  if (which == QLatin1String("dev")) return {pg.right - 26 * s, pg.top + 28 * s};
  return {pg.left + 85 * s, pg.top + 84 * s};
}

}  // namespace geom

double InstallWizard::_ratio() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double k = screen ? screen->devicePixelRatio() : 1.0;
  return k == 0 ? 1.0 : k;
}

double InstallWizard::_scale() const {
  const unsigned dpi = winutil::user32.GetDpiForWindow(hwnd);
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

QRect InstallWizard::_to_logical(const ScreenRect& r) const { return geom::to_logical(r, _ratio()); }

std::pair<ScreenRect, ScreenRect> InstallWizard::_page() const {
  const ScreenRect win = winutil::rect(hwnd);
  const std::optional<ScreenRect> pg = winutil::page_rect(hwnd);
  return {win, geom::page(win, pg, _scale())};
}

void InstallWizard::_place(const QString& which) {
  const auto [win, pg] = _page();
  const double s = _scale();
  const QRect area = _to_logical(win);
  const QRect hole = _to_logical(geom::hole(which, pg, s));
  spot->set_area(area, hole);
  spot->show();
  card->move(geom::card_at(which, hole, area, card->width()));
  card->show();
  card->raise();
}

}  // namespace wizard
