#pragma once
// What the program tells the desktop about itself, set once at start: its
// names, the desktop file it belongs to and the icon every window carries.

#include <QIcon>

class QApplication;
class QString;

namespace shell {

// The program's application id (reverse-DNS): the desktop entry is
// "<id>.desktop" and its icon is named "<id>" in the icon theme.
QString applicationId();

// The program's icon, drawn from the picture compiled into the program.
QIcon programIcon();

// Names the program, ties its windows to its desktop entry (so a taskbar
// groups them), gives every window the program's icon and the classic style.
void setUpApplication(QApplication& app);

} // namespace shell
