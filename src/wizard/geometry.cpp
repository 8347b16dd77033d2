// Where the install wizard's hole, card and clicks go: Chrome's window measured in physical
// pixels, the overlay and the card placed in logical ones. Chrome's page cannot be read from
// outside, so its two controls are found at fixed offsets from the page's corners, scaled by the
// DPI of Chrome's window.
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "browsers/browsers.h"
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

ScreenRect page(const ScreenRect& win, const std::optional<ScreenRect>& measured, double s, bool bar) {
  if (measured && measured->top >= win.top + 40 * s) return *measured;
  const int top = cut(87 * s) + (bar ? cut(kBookmarkBar * s) : 0);
  return {win.left + cut(8 * s), win.top + top, win.right - cut(8 * s), win.bottom - cut(8 * s)};
}

ScreenRect hole(const QString& which, const ScreenRect& pg, double s, bool rtl) {
  ScreenRect h = which == QLatin1String("dev")
                     ? ScreenRect{pg.right - cut(205 * s), pg.top + cut(4 * s), pg.right - cut(4 * s), pg.top + cut(54 * s)}
                     : ScreenRect{pg.left + cut(12 * s), pg.top + cut(58 * s), pg.left + cut(158 * s),
                                  pg.top + cut(110 * s)};
  // Mirrored inside the page: an edge d in from one side lies d in from the other.
  if (rtl) h = {pg.left + pg.right - h.right, h.top, pg.left + pg.right - h.left, h.bottom};
  return h;
}

QPoint card_at(const QString& which, const QRect& hole, const QRect& area, int cw, bool rtl) {
  const int y = hole.bottom() + 22;
  // Under the control: from the hole's outer side, towards the middle of the page.
  const bool from_right = (which == QLatin1String("dev")) != rtl;
  int x = from_right ? hole.right() - cw : hole.left();
  x = std::max(area.left() + 10, std::min(x, area.right() - cw - 10));
  return {x, y};
}

QPoint centred(const QRect& win, int cw, double frac) {
  return {win.center().x() - cw / 2, win.top() + cut(win.height() * frac)};
}

QPoint centred_physical(const ScreenRect& win, double k, int cw, double frac) {
  return {cut((win.left + win.right) / 2.0 / k) - cw / 2, cut(win.top / k + ((win.bottom - win.top) / k) * frac)};
}

std::pair<double, double> click_point(const QString& which, const ScreenRect& pg, double s, bool rtl) {
  std::pair<double, double> p =
      which == QLatin1String("dev") ? std::pair{pg.right - 26 * s, pg.top + 28 * s} : std::pair{pg.left + 85 * s, pg.top + 84 * s};
  if (rtl) p.first = pg.left + pg.right - p.first;
  return p;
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
  const double s = _scale();
  // Where Chrome's page cannot be measured (X11: one window for everything), its bookmarks bar,
  // when the profile shows one, pushes the page down.
  bool bar = false;
  if (!pg || pg->top < win.top + 40 * s) {
    try {
      bar = browsers::bookmark_bar_shown("chrome", profile.toStdString());
    } catch (...) {
      bar = false;
    }
  }
  return {win, geom::page(win, pg, s, bar)};
}

void InstallWizard::_place(const QString& which) {
  const auto [win, pg] = _page();
  const double s = _scale();
  const QRect area = _to_logical(win);
  const QRect hole = _to_logical(geom::hole(which, pg, s, chrome_rtl));
  spot->set_area(area, hole);
  spot->show();
  card->move(geom::card_at(which, hole, area, card->width(), chrome_rtl));
  card->show();
  card->raise();
}

}  // namespace wizard
