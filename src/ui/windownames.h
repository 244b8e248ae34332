#pragma once
// The names of the program's eleven windows: each window's object name, the
// name the registry creates it under and the name another window asks a
// navigator for. Spelled here once; code uses the constants.

#include <QString>
#include <QStringList>

namespace ui::window {

inline const QString Main = QStringLiteral("Form1");
inline const QString DiverPanel = QStringLiteral("Form2");
inline const QString EquipmentEditor = QStringLiteral("Form3");
inline const QString PersonalEditor = QStringLiteral("Form4");
inline const QString GeneralHelp = QStringLiteral("Form5");
inline const QString DiveEntry = QStringLiteral("Form6");
inline const QString DiveViewer = QStringLiteral("Form7");
inline const QString DiverHelp = QStringLiteral("Form8");
inline const QString EntryHelp = QStringLiteral("form9"); // lower case, as it always was
inline const QString Print = QStringLiteral("Form10");
inline const QString Analysis = QStringLiteral("Form11");

// Every window, the main window first.
inline const QStringList All{Main,       DiverPanel, EquipmentEditor, PersonalEditor, GeneralHelp, DiveEntry,
                             DiveViewer, DiverHelp,  EntryHelp,       Print,          Analysis};

} // namespace ui::window
