// The one door from the program's rich texts to the desktop's browser. A link in a message box
// may carry an address that came from outside (the vendor's update answer, the settings file):
// only an http or https address with a host is ever handed on, never a file, a share, a script
// or any other scheme the desktop would run.
#pragma once

#include <QString>
#include <QUrl>

namespace dialogs {

// Whether the URL is valid, http or https (any letter case) and has a host.
bool is_web_address(const QUrl& url);

// The address (blanks around it ignored) as a URL, strictly parsed; an invalid URL when it is not
// one.
QUrl web_address(const QString& address);

// Opens the address in the desktop's default browser when it is a web address; anything else is
// dropped. Returns whether it was handed on.
bool open_web_link(const QString& address);

}  // namespace dialogs
