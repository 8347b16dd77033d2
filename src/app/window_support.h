// Small helpers that the window's files share: the doors to the message box, the tour and the
// help button, and the web-address test. Private to the window's files.
#pragma once

#include "app/i18n.h"
#include "app/meta.h"
#include "app/settings.h"
#include "app/style.h"
#include "app/window.h"
#include "dialogs/box.h"
#include "tour/help_button.h"
#include "tour/tour.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace app {

using Fill = std::vector<std::pair<QString, QString>>;

// Whether the text is an http or https address with a host.
bool is_web_link(const QString& text);

// A web address as it goes into a rich text's href='…': the URL fully encoded, single quotes
// included (%27), so that no address can end the attribute or add one.
QString href_of(const QString& address);

inline dialogs::DialogButton make_button(const QString& label, bool primary) { return {label, primary}; }

inline tour::TourStep make_tour_step(const QList<QWidget*>& targets, const QString& title, const QString& body) {
  tour::TourStep s;
  for (QWidget* w : targets) s.targets.append(QPointer<QWidget>(w));
  s.title = title;
  s.body = body;
  return s;
}

}  // namespace app
